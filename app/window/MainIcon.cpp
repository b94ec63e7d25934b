/*
 * Registers six PNG resources by size, so Qt can pick one per use.
 */
#include "app/window/MainIcon.h"

namespace orvelin {

QIcon MainIcon() {
    QIcon icon;
    for (int size : {256, 128, 64, 48, 32, 16}) {
        icon.addFile(QStringLiteral(":/icons/orvelin-%1.png").arg(size), QSize(size, size));
    }
    return icon;
}

} // namespace orvelin
