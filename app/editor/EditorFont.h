// The editor's faces. On Linux the editor asks for "Courier", which fontconfig gives as Nimbus
// Mono PS (fonts-urw-base35), and Qt takes Thai from Tlwg Typo (fonts-thai-tlwg), the first face
// with Thai that fontconfig offers for it: both keep one cell per character. Windows has
// neither, and its "Courier" is a bitmap face (under Wine a proportional one): there the two are
// shipped in the folder fonts/ beside the program, loaded at start and asked for by name, the
// Thai face as the first fallback of the Latin one.
#pragma once

#include <QString>

namespace orvelin {

// The family the editor asks for.
QString EditorFontFamily();

// On Windows, before any widget: loads the font files in `folder` into the application's font
// database and makes the Thai face the first fallback of the Latin one, which has no Thai.
// Elsewhere nothing.
void UseShippedFonts(const QString& folder);

} // namespace orvelin
