#include "app/editor/EditorFont.h"

#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QStringList>

namespace orvelin {

namespace {

const QString kLatinFamily = QStringLiteral("Nimbus Mono PS");
const QString kThaiFamily = QStringLiteral("Tlwg Typo");

} // namespace

QString EditorFontFamily() {
    return kLatinFamily;
}

void UseShippedFonts(const QString& folder) {
    const QDir dir(folder);
    const QStringList files =
        dir.entryList({QStringLiteral("*.otf"), QStringLiteral("*.ttf")}, QDir::Files, QDir::Name);
    for (const QString& file : files) QFontDatabase::addApplicationFont(dir.filePath(file));
    // A family's substitutes come first among the faces Qt looks in for a character the family
    // lacks: Thai is drawn from the Thai face, one cell per base as on Linux, not from whichever
    // face with Thai the system lists first.
    QFont::insertSubstitution(kLatinFamily, kThaiFamily);
}

} // namespace orvelin
