// Colours as the control takes them: one number, red in the low byte, then green, then blue.
#pragma once

#include <QColor>

namespace orvelin {

inline long Bgr(const QColor& c) {
    return c.red() | (c.green() << 8) | (c.blue() << 16);
}

} // namespace orvelin
