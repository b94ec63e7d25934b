#pragma once

#include <QIcon>

namespace orvelin {

// The program's icon, MAINICON: one image each of 256, 128, 64, 48, 32 and 16 pixels.
QIcon MainIcon();

} // namespace orvelin
