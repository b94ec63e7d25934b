// A menu item: a QAction with an integer Tag and a check mark that only code sets.
#pragma once

#include <QAction>

namespace orvelin {

class TMenuItem : public QAction {
    Q_OBJECT
public:
    TMenuItem(const QString& caption, int tag, QObject* parent);

    int Tag() const { return tag_; }

    bool Checked() const { return isChecked(); }
    void SetChecked(bool checked);

    // A Qt action that can carry a check mark ticks and unticks itself when chosen. An item is
    // made checkable only while it is ticked, and this puts back a tick that a click took away;
    // the click handler runs it first, so no item ever changes its own mark.
    void UndoSelfToggle();

private:
    int tag_;
};

} // namespace orvelin
