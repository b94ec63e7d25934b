#include "app/window/TMenuItem.h"

namespace orvelin {

TMenuItem::TMenuItem(const QString& caption, int tag, QObject* parent)
    : QAction(caption, parent), tag_(tag) {
    // Captions are shown as they stand: no access-key letters, no shortcuts.
    setShortcuts({});
    setIconVisibleInMenu(false);
}

void TMenuItem::SetChecked(bool checked) {
    setCheckable(checked);
    setChecked(checked);
}

void TMenuItem::UndoSelfToggle() {
    if (isCheckable() && !isChecked()) setChecked(true);
}

} // namespace orvelin
