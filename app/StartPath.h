// The file named on the command line, as the program keeps it: an absolute path, as the
// dialogs give theirs, so that the caption, Save's dialog and the save itself all name the
// file that was opened, whatever folder the program later works in.
#pragma once

#include <QString>

namespace orvelin {

// `path` joined to `currentDir` when it is relative, with "." and doubled slashes dropped. A
// ".." is resolved as the system resolves it: on POSIX through the folder it climbs out of
// (through symbolic links), never by dropping the name before it; on Windows by dropping it.
// An absolute path comes back as it is, on Windows with Qt's separators ("C:/x/a.php"), as are
// the paths made here; a relative one there may name a drive ("D:a.php") or only a root
// ("\x\a.php": on the current folder's drive).
QString AbsoluteStartPath(const QString& path, const QString& currentDir);

} // namespace orvelin
