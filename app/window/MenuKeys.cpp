#include "app/window/MenuKeys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenuBar>
#include <QProxyStyle>
#include <QShortcut>
#include <QStyleFactory>
#include <QStyleOptionMenuItem>

namespace orvelin {

namespace {

// Qt's Fusion style highlights a menu-bar item only while its menu is open ("sunken"); an
// item selected from the keyboard, with its menu closed, looked like all the others. While the
// bar has the keyboard, its selected item is drawn as an open one.
class TKeyboardSelectionStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        if (element == CE_MenuBarItem && item && (item->state & State_Selected) && widget &&
            widget->hasFocus()) {
            QStyleOptionMenuItem selected(*item);
            selected.state |= State_Sunken;
            QProxyStyle::drawControl(element, &selected, painter, widget);
            return;
        }
        QProxyStyle::drawControl(element, option, painter, widget);
    }
};

} // namespace

void ShowKeyboardSelection(QMenuBar& bar) {
    // A style of the application's kind of its own: the proxy owns its base.
    auto* style = new TKeyboardSelectionStyle(QStyleFactory::create(bar.style()->name()));
    style->setParent(&bar);
    bar.setStyle(style);
}

void ReachMenuBarByF10(QMainWindow& window) {
    auto* f10 = new QShortcut(QKeySequence(Qt::Key_F10), &window);
    f10->setObjectName(QStringLiteral("MenuBarKey"));
    f10->setContext(Qt::WindowShortcut);
    QObject::connect(f10, &QShortcut::activated, &window, [&window] {
        QMenuBar* bar = window.menuBar();
        if (!bar->isVisible()) return;
        // The menu bar enters its keyboard mode on a lone Alt press and release that reaches
        // its window, and has no other door to that mode: F10 hands the focus widget that
        // pair, to travel the way a typed Alt does (Qt sends a key press it did not get from the
        // platform through the shortcut override first, as it does a typed one).
        QWidget* to = QApplication::focusWidget();
        if (!to || to->window() != &window) to = &window;
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
        QCoreApplication::sendEvent(to, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Alt, Qt::NoModifier);
        QCoreApplication::sendEvent(to, &release);
    });
}

} // namespace orvelin
