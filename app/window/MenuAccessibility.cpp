#include "app/window/MenuAccessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QStyle>

namespace orvelin {

namespace {

// The actions of a menu bar or menu that a user can see there, in their order.
//
// Qt's menus name the item that takes the focus by its index among all their actions; the two
// orders agree as long as hidden actions come after the visible ones, as in the window's menu
// (whose hidden script menu is the bar's last).
QList<QAction*> ShownActions(const QWidget& menu) {
    QList<QAction*> shown;
    for (QAction* action : menu.actions())
        if (action->isVisible()) shown.push_back(action);
    return shown;
}

QAccessibleInterface* ShownChild(const QWidget& menu, int index) {
    const QList<QAction*> shown = ShownActions(menu);
    return index >= 0 && index < shown.size() ? QAccessible::queryAccessibleInterface(shown[index])
                                              : nullptr;
}

int IndexOfShown(const QWidget& menu, const QAccessibleInterface* child) {
    if (!child) return -1;
    const auto* action = qobject_cast<const QAction*>(child->object());
    return action ? static_cast<int>(ShownActions(menu).indexOf(action)) : -1;
}

// The menu bar or menu that shows `action`, where there is one.
QWidget* OwnerOf(const QAction& action) {
    for (QObject* object : action.associatedObjects()) {
        auto* widget = qobject_cast<QWidget*>(object);
        if (qobject_cast<QMenuBar*>(widget) || qobject_cast<QMenu*>(widget)) return widget;
    }
    return nullptr;
}

// A caption as it reads: a single "&" marks an access key and goes, "&&" is one "&".
QString WithoutAccessKey(QString caption) {
    for (qsizetype at = caption.indexOf(QLatin1Char('&')); at >= 0;
         at = caption.indexOf(QLatin1Char('&'), at + 1))
        caption.remove(at, 1);
    return caption;
}

// A menu bar or menu whose children are the actions shown in it.
class TShownActionsAccessible : public QAccessibleWidget {
public:
    using QAccessibleWidget::QAccessibleWidget;

    int childCount() const override { return static_cast<int>(ShownActions(*widget()).size()); }
    QAccessibleInterface* child(int index) const override { return ShownChild(*widget(), index); }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return IndexOfShown(*widget(), child);
    }
};

class TMenuBarAccessible : public TShownActionsAccessible {
public:
    explicit TMenuBarAccessible(QMenuBar* bar)
        : TShownActionsAccessible(bar, QAccessible::MenuBar) {}

    QAccessibleInterface* childAt(int x, int y) const override {
        auto* bar = static_cast<QMenuBar*>(widget());
        QAction* action = bar->actionAt(bar->mapFromGlobal(QPoint(x, y)));
        return action && action->isVisible() ? QAccessible::queryAccessibleInterface(action)
                                             : nullptr;
    }
};

class TMenuAccessible : public TShownActionsAccessible {
public:
    explicit TMenuAccessible(QMenu* menu) : TShownActionsAccessible(menu, QAccessible::PopupMenu) {}

    QAccessibleInterface* childAt(int x, int y) const override {
        QAction* action = Menu()->actionAt(Menu()->mapFromGlobal(QPoint(x, y)));
        return action && action->isVisible() && !action->isSeparator()
                   ? QAccessible::queryAccessibleInterface(action)
                   : nullptr;
    }
    QString text(QAccessible::Text type) const override {
        const QString text = TShownActionsAccessible::text(type);
        return text.isEmpty() && type == QAccessible::Name ? Menu()->windowTitle() : text;
    }
    // A submenu belongs to the item that opens it.
    QAccessibleInterface* parent() const override {
        if (QAction* item = Menu()->menuAction(); item && OwnerOf(*item))
            return QAccessible::queryAccessibleInterface(item);
        return TShownActionsAccessible::parent();
    }

private:
    QMenu* Menu() const { return static_cast<QMenu*>(widget()); }
};

// An item of a menu bar or menu: a command, a separator, or the way into a submenu, which it
// holds as its one child.
class TMenuItemAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    explicit TMenuItemAccessible(QAction* action) : action_(action) {}

    bool isValid() const override { return action_ && Owner(); }
    QObject* object() const override { return action_; }
    QWindow* window() const override {
        QAccessibleInterface* owner = parent();
        return owner ? owner->window() : nullptr;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }

    QAccessibleInterface* parent() const override {
        return QAccessible::queryAccessibleInterface(Owner());
    }
    int childCount() const override { return action_ && action_->menu() ? 1 : 0; }
    QAccessibleInterface* child(int index) const override {
        return index == 0 && childCount() == 1
                   ? QAccessible::queryAccessibleInterface(action_->menu())
                   : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return child && childCount() == 1 && child->object() == action_->menu() ? 0 : -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        QAccessibleInterface* submenu = child(0);
        return submenu && submenu->rect().contains(x, y) ? submenu : nullptr;
    }

    QString text(QAccessible::Text type) const override {
        if (!action_) return {};
        if (type == QAccessible::Name) return WithoutAccessKey(action_->text());
        if (type == QAccessible::Accelerator)
            return action_->shortcut().toString(QKeySequence::NativeText);
        return {};
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        QWidget* owner = Owner();
        if (!owner) return {};
        QRect rect;
        if (auto* bar = qobject_cast<QMenuBar*>(owner)) rect = bar->actionGeometry(action_);
        if (auto* menu = qobject_cast<QMenu*>(owner)) rect = menu->actionGeometry(action_);
        return rect.translated(owner->mapToGlobal(QPoint(0, 0)));
    }
    QAccessible::Role role() const override {
        return action_ && action_->isSeparator() ? QAccessible::Separator : QAccessible::MenuItem;
    }
    QAccessible::State state() const override {
        QAccessible::State s;
        QWidget* owner = Owner();
        if (!action_ || !owner) {
            s.invisible = true;
            return s;
        }
        if (!owner->testAttribute(Qt::WA_WState_Visible) || !action_->isVisible())
            s.invisible = true;
        QAction* active = nullptr;
        if (auto* bar = qobject_cast<QMenuBar*>(owner)) active = bar->activeAction();
        if (auto* menu = qobject_cast<QMenu*>(owner)) active = menu->activeAction();
        s.focusable = !action_->isSeparator();
        s.focused = active == action_;
        s.hotTracked = owner->style()->styleHint(QStyle::SH_Menu_MouseTracking) != 0;
        s.disabled = action_->isSeparator() || !action_->isEnabled();
        s.checkable = action_->isCheckable();
        s.checked = action_->isChecked();
        s.hasPopup = action_->menu() != nullptr;
        return s;
    }

    // A command is pressed; a submenu is shown (or hidden again).
    QStringList actionNames() const override {
        if (!action_ || action_->isSeparator()) return {};
        return {action_->menu() ? showMenuAction() : pressAction()};
    }
    void doAction(const QString& name) override {
        if (!action_ || !action_->isEnabled() || !action_->isVisible()) return;
        if (name == pressAction() && !action_->menu()) {
            action_->trigger();
        } else if (name == showMenuAction() && action_->menu()) {
            if (action_->menu()->isVisible()) {
                action_->menu()->hide();
            } else if (auto* bar = qobject_cast<QMenuBar*>(Owner())) {
                bar->setActiveAction(action_);
            } else if (auto* menu = qobject_cast<QMenu*>(Owner())) {
                menu->setActiveAction(action_);
            }
        }
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QWidget* Owner() const { return action_ ? OwnerOf(*action_) : nullptr; }

    QPointer<QAction> action_;
};

QAccessibleInterface* MenuInterface(const QString& className, QObject* object) {
    // Asked once for each class an object is, its own first: these three names take every
    // menu bar, menu and action, whatever class derives from them.
    if (className == QLatin1String("QMenuBar"))
        if (auto* bar = qobject_cast<QMenuBar*>(object)) return new TMenuBarAccessible(bar);
    if (className == QLatin1String("QMenu"))
        if (auto* menu = qobject_cast<QMenu*>(object)) return new TMenuAccessible(menu);
    if (className == QLatin1String("QAction"))
        if (auto* action = qobject_cast<QAction*>(object); action && OwnerOf(*action))
            return new TMenuItemAccessible(action);
    return nullptr;
}

} // namespace

void MakeMenusAccessible() {
    static const bool kInstalled = [] {
        // Factories installed last are asked first: this one before Qt's own.
        QAccessible::installFactory(MenuInterface);
        return true;
    }();
    (void)kInstalled;
}

} // namespace orvelin
