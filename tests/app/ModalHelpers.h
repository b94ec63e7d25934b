// Answering modal boxes from inside a test: a timer waits for the box to come up, lets the
// test look at it, and presses a button.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <functional>

namespace orvelin::test {

// Once a QMessageBox is the active modal widget, runs `inspect` on it and presses `button`.
// Gives up after `attempts` polls of 10 ms.
inline void AnswerNextMessageBox(QMessageBox::StandardButton button,
                                 const std::function<void(QMessageBox&)>& inspect = {},
                                 int attempts = 500) {
    QTimer::singleShot(10, qApp, [=] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            if (attempts > 0) AnswerNextMessageBox(button, inspect, attempts - 1);
            return;
        }
        if (inspect) inspect(*box);
        box->button(button)->click();
    });
}

} // namespace orvelin::test
