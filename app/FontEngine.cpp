/*
 * Builds the platform setting that selects FreeType on Windows and puts it into the environment,
 * which Qt reads when the application object is made. The value is edited as bytes, choice by
 * choice, so entries for other platforms keep their text and order.
 */
#include "app/FontEngine.h"

#include <QList>

#include <cstring>

namespace orvelin {

QByteArray WithFreeTypeFontEngine(const QByteArray& platform) {
    if (platform.trimmed().isEmpty()) return QByteArrayLiteral("windows:fontengine=freetype");
    // Platforms to try in turn are separated by ';', a platform's options by ':'.
    QList<QByteArray> choices = platform.split(';');
    for (QByteArray& choice : choices) {
        const QList<QByteArray> parts = choice.split(':');
        if (parts.first().trimmed().toLower() != "windows") continue;
        bool engineNamed = false;
        // An engine already named wins, whichever it is. "windows:darkmode=1;offscreen" names none
        // and becomes "windows:darkmode=1:fontengine=freetype;offscreen".
        for (const QByteArray& part : parts) engineNamed |= part.startsWith("fontengine=");
        if (!engineNamed) choice += ":fontengine=freetype";
    }
    return choices.join(';');
}

void ChooseFontEngine([[maybe_unused]] int argc, [[maybe_unused]] char** argv) {
#ifdef _WIN32
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0)
            return;
    qputenv("QT_QPA_PLATFORM", WithFreeTypeFontEngine(qgetenv("QT_QPA_PLATFORM")));
#endif
}

} // namespace orvelin
