// A window placed on its screen as a user can reach it: no larger than the screen's free area
// (without panels and docks), centred on it, its title bar on the screen.
#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

class QWidget;

namespace orvelin {

// Where a frame of `frame` size goes on `available`: its size bounded by the area, centred
// on it, and its top-left corner never above or left of the area's.
QRect FitFrame(QSize frame, const QRect& available);

// Shows `window` for the first time, fitted and centred on its screen. The window manager's
// frame is not known before the window is shown: the window is placed by a guess of it, and
// placed once more when the real frame first comes in, if the window does not fit.
void ShowFittedOnScreen(QWidget& window);

} // namespace orvelin
