#include "app/window/TMenuItem.h"

#include "app/window/MenuAccessibility.h"

namespace orvelin {

TMenuItem::TMenuItem(const QString& caption, int tag, QObject* parent)
    : QAction(caption, parent), tag_(tag) {
    // Before the first item joins a menu: assistive technology is shown of each menu only the
    // items a user can see.
    MakeMenusAccessible();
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
