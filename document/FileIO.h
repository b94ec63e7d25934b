// Reading a whole file, and writing one without ever destroying the old copy.
//
// Paths are handed to the file system as the user chose them (UTF-8 file names).
#pragma once

#include <QString>

#include <string>
#include <string_view>
#include <vector>

namespace orvelin {

// The whole file as it stood when it was opened, byte for byte: bytes appended while it is read
// are left out, and a file cut short meanwhile gives what was left of it. Throws EFOpenError
// when it cannot be opened (missing, no access, a folder) and EReadError when reading fails
// part-way.
std::string ReadWholeFile(const QString& path);

// How a written file reaches the disk on Commit().
enum class TDurability {
    Sync,   // its data is on the disk before it replaces the old file: the editor's saves
    NoSync, // left to the page cache; the caller syncs the file system afterwards
};

// Writes a file through a temporary file beside it that replaces the target atomically on
// Commit(). Until then, and on every failure, the old file stays as it was and no temporary
// file is left behind. The old file's permission bits are kept, and a symbolic link (or a
// chain of them) is written through to its final target; a dangling one creates the file it
// names. Where the folder allows no new file but the file itself may be written, the file is
// rewritten in place instead.
class TSafeFileWriter {
public:
    // Throws EFCreateError when neither a temporary file nor the file itself can be created.
    explicit TSafeFileWriter(const QString& path, TDurability durability = TDurability::Sync);
    ~TSafeFileWriter(); // without Commit(): discards what was written
    TSafeFileWriter(const TSafeFileWriter&) = delete;
    TSafeFileWriter& operator=(const TSafeFileWriter&) = delete;

    // Throws EWriteError, with errno telling why.
    void Write(std::string_view bytes);
    // Syncs the data (TDurability::Sync), closes and replaces the target. Throws EWriteError, with
    // errno telling why; the temporary file is gone then.
    void Commit();

private:
    void Discard() noexcept; // closes everything and removes the temporary file
    [[noreturn]] void Fail(int error);

    int dir_ = -1;          // the folder of the final target
    int fd_ = -1;           // the file being written
    std::string target_;    // the final target's name in that folder
    std::string temporary_; // the temporary file's name there; empty when writing in place
    long long written_ = 0;
    long long writtenBack_ = 0; // bytes sent on their way to the disk before Commit()
    int mode_ = -1;             // the old file's permission bits, for the temporary file
    TDurability durability_;
};

// Faults the tests inject into the file layer; all off in the program.
struct TFileFaults {
    long long failWriteAfterBytes = -1; // a write that would pass this many bytes fails
    bool failCommit = false;            // the final sync and replace fail
    // Names the temporary file tries before its own random ones, as if others had them.
    std::vector<std::string> temporaryNames;
};
TFileFaults& FileFaults();

} // namespace orvelin
