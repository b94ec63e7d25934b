#include "app/window/ScreenFit.h"

#include <QEvent>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace orvelin {

QRect FitFrame(QSize frame, const QRect& available) {
    const QSize size = frame.boundedTo(available.size());
    QRect placed(QPoint(0, 0), size);
    placed.moveCenter(available.center());
    placed.moveTopLeft(
        QPoint(std::max(placed.left(), available.left()), std::max(placed.top(), available.top())));
    return placed;
}

namespace {

// The frame a window manager commonly draws: a title bar and thin borders.
QMargins GuessedFrame(const QWidget& window) {
    const int border = std::max(1, window.style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth));
    const int title = std::max(24, window.style()->pixelMetric(QStyle::PM_TitleBarHeight));
    return {border, title + border, border, border};
}

// Places `window` with a client area of `wanted` size, or less, so that its frame, of
// `frame` margins, fits its screen. True when the client area had to be made smaller.
bool Place(QWidget& window, QSize wanted, const QMargins& frame) {
    QScreen* screen = window.screen();
    if (!screen) return false;
    const QRect fitted = FitFrame(wanted.grownBy(frame), screen->availableGeometry());
    const QSize client = fitted.marginsRemoved(frame).size();
    if (client != window.size()) window.resize(client);
    window.move(fitted.topLeft()); // a top-level widget's position is its frame's
    return client != wanted;
}

// Waits for the window manager's frame of a window just shown, and places the window once
// more by it when the guess made it smaller than wanted or left it not fitting. Gives up after
// a few seconds (no window manager, or a frame that never comes).
class TFrameWatch : public QObject {
public:
    TFrameWatch(QWidget& window, QSize wanted, bool fitted)
        : QObject(&window), window_(window), wanted_(wanted), fitted_(fitted) {
        window.installEventFilter(this);
        QTimer::singleShot(3000, this, [this] { deleteLater(); });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &window_ &&
            (event->type() == QEvent::Move || event->type() == QEvent::Resize ||
             event->type() == QEvent::Show)) {
            // Queued: the frame margins arrive with the configure events, after this one.
            QTimer::singleShot(0, this, [this] { Check(); });
        }
        return false;
    }

private:
    void Check() {
        QWindow* handle = window_.windowHandle();
        if (!handle || !window_.isVisible() || done_) return;
        const QMargins frame = handle->frameMargins();
        if (frame.isNull()) return;
        done_ = true;
        QScreen* screen = window_.screen();
        if (fitted_ || (screen && !screen->availableGeometry().contains(window_.frameGeometry())))
            Place(window_, wanted_, frame);
        deleteLater();
    }

    QWidget& window_;
    const QSize wanted_;
    const bool fitted_;
    bool done_ = false;
};

} // namespace

void ShowFittedOnScreen(QWidget& window) {
    const QSize wanted = window.size();
    const bool fitted = Place(window, wanted, GuessedFrame(window));
    new TFrameWatch(window, wanted, fitted);
    window.show();
}

} // namespace orvelin
