// The font engine of Qt's windows platform. GDI, its default, draws Thai marks one cell right of
// their base in the shipped Thai face (EditorFont.h); FreeType, which the Qt build bundles,
// places them on it, and rasterises and measures as on Linux.
#pragma once

#include <QByteArray>

namespace orvelin {

// QT_QPA_PLATFORM's value with ":fontengine=freetype" added to the windows platform where the
// value names it without a font engine, and "windows:fontengine=freetype" for an empty value
// (Windows' default platform); any other platform as it is.
QByteArray WithFreeTypeFontEngine(const QByteArray& platform);

// On Windows, before the application object: sets QT_QPA_PLATFORM so, unless a -platform
// argument chooses the platform, which is then as given. The arguments themselves are left as
// they are: Qt reads them from the system in Unicode (a Thai file name) only while they are.
// Elsewhere nothing.
void ChooseFontEngine(int argc, char** argv);

} // namespace orvelin
