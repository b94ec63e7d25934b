#include "app/StartPath.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace orvelin {

#ifdef _WIN32
namespace {

// A relative Windows path joined to the folder it is relative to: one rooted without a drive
// ("/x/a.php") takes the current folder's drive or share, and one that names a drive alone
// ("D:a.php") the current folder where it is on that drive, else the drive's root.
QString WindowsJoined(const QString& path, const QString& currentDir) {
    if (path.startsWith(QLatin1Char('/'))) {
        qsizetype root = currentDir.indexOf(QLatin1Char('/'), 2); // after "C:" or "//server"
        if (currentDir.startsWith(QLatin1String("//")) && root > 0)
            root = currentDir.indexOf(QLatin1Char('/'), root + 1); // and its share
        return (root < 0 ? currentDir : currentDir.left(root)) + path;
    }
    if (path.size() >= 2 && path[1] == QLatin1Char(':')) {
        if (currentDir.startsWith(path.left(2), Qt::CaseInsensitive))
            return currentDir + QLatin1Char('/') + path.mid(2);
        return path.left(2) + QLatin1Char('/') + path.mid(2);
    }
    return currentDir + QLatin1Char('/') + path;
}

} // namespace
#endif

QString AbsoluteStartPath(const QString& given, const QString& currentDir) {
    // Windows' own separator is read as Qt's, and the path comes back in Qt's, as the dialogs
    // give theirs (elsewhere a backslash is part of a name and stays).
    QString path = QDir::fromNativeSeparators(given);
#ifdef _WIN32
    // A drive with its root, or a share: Qt counts "/x" and "C:x" as absolute too.
    const bool absolute =
        (path.size() >= 3 && path[1] == QLatin1Char(':') && path[2] == QLatin1Char('/')) ||
        path.startsWith(QLatin1String("//"));
    if (path.isEmpty() || absolute) return path;
    // Windows itself resolves a ".." by dropping the name before it, links or not: so does this.
    return QDir::cleanPath(WindowsJoined(path, QDir::fromNativeSeparators(currentDir)));
#else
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
#endif
}

} // namespace orvelin
