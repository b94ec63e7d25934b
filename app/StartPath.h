// The file named on the command line, as the program keeps it: an absolute path, as the
// dialogs give theirs, so that the caption, Save's dialog and the save itself all name the
// file that was opened, whatever folder the program later works in.
#pragma once

#include <QString>

namespace orvelin {

// `path` joined to `currentDir` when it is relative, with "." and doubled slashes dropped. A
// ".." is resolved through the folder it climbs out of as the system resolves it (through
// symbolic links), never by dropping the name before it. An absolute path comes back as it is.
QString AbsoluteStartPath(const QString& path, const QString& currentDir);

} // namespace orvelin
