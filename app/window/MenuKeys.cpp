#include "app/window/MenuKeys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenuBar>
#include <QShortcut>

namespace orvelin {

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
