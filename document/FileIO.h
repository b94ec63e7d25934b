// Reading a whole file, and writing one without ever destroying the old copy.
//
// Paths are handed to the file system as the user chose them (UTF-8 file names).
#pragma once

#include <QString>

#include <memory>
#include <string>
#include <string_view>

class QSaveFile;

namespace orvelin {

// The whole file, byte for byte. Throws EFOpenError when it cannot be opened (missing, no
// access, a folder) and EReadError when reading fails part-way.
std::string ReadWholeFile(const QString& path);

// Writes a file through a temporary file beside it that replaces the target atomically on
// Commit(). Until then, and on every failure, the old file stays as it was and no temporary
// file is left behind. The old file's permission bits are kept, and a symbolic link is written
// through to its target.
class TSafeFileWriter {
public:
    // Throws EFCreateError when neither a temporary file nor the file itself can be created.
    explicit TSafeFileWriter(const QString& path);
    ~TSafeFileWriter(); // without Commit(): discards what was written
    TSafeFileWriter(const TSafeFileWriter&) = delete;
    TSafeFileWriter& operator=(const TSafeFileWriter&) = delete;

    // Throws EWriteError.
    void Write(std::string_view bytes);
    // Flushes to disk and replaces the target. Throws EWriteError.
    void Commit();

private:
    std::unique_ptr<QSaveFile> file_;
};

// Faults the tests inject into the file layer; all off in the program.
struct TFileFaults {
    long long failWriteAfterBytes = -1; // a write that would pass this many bytes fails
    bool failCommit = false;            // the final flush and replace fail
};
TFileFaults& FileFaults();

} // namespace orvelin
