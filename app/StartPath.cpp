#include "app/StartPath.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace orvelin {

QString AbsoluteStartPath(const QString& path, const QString& currentDir) {
    if (path.isEmpty() || QDir::isAbsolutePath(path)) return path;
    const QString joined = currentDir + QLatin1Char('/') + path;
    const QStringList parts = path.split(QLatin1Char('/'));
    // "dir/link/../a.php" is "a.php" in the folder the link's target sits in, which only the
    // file system knows: the folder part is asked for its real path.
    if (parts.mid(0, parts.size() - 1).contains(QStringLiteral(".."))) {
        const qsizetype slash = joined.lastIndexOf(QLatin1Char('/'));
        const QString folder = QFileInfo(joined.left(slash)).canonicalFilePath();
        if (!folder.isEmpty())
            return (folder == QLatin1String("/") ? QString() : folder) + joined.mid(slash);
    }
    // Only "." and empty parts go: those never change which file a path names.
    QStringList kept;
    for (const QString& part : joined.split(QLatin1Char('/'))) {
        if (part.isEmpty() || part == QLatin1String(".")) continue;
        kept << part;
    }
    return QLatin1Char('/') + kept.join(QLatin1Char('/'));
}

} // namespace orvelin
