/*
 * Asks for the system's own "Courier" and loads no font files.
 */
#include "app/editor/EditorFont.h"

namespace orvelin {

QString EditorFontFamily() {
    return QStringLiteral("Courier");
}

void UseShippedFonts(const QString& /*folder*/) {}

} // namespace orvelin
