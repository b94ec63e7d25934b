// The writer that replaces a file through a temporary file beside it, and the temporary files'
// names, by which a later run tells the ones a crashed or killed writer left.
#pragma once

#include "document/FileDescriptor.h"
#include "document/FileWriter.h"

#include <string>
#include <string_view>

namespace orvelin {

// Writes the new bytes to a temporary file in the target's folder (one without a name where
// the system offers it), which takes the file's owner, group and extended attributes at once
// and its permission bits on Commit(), is synced (under TDurability::Sync) and then renamed over
// the file. Until then, and on every failure, the file is as it was and the temporary file
// goes.
class TReplaceWriter final : public TFileWriter {
public:
    explicit TReplaceWriter(const TWriteTarget& target);
    ~TReplaceWriter() override;
    TReplaceWriter(const TReplaceWriter&) = delete;
    TReplaceWriter& operator=(const TReplaceWriter&) = delete;

    // Makes the temporary file and gives it the file's owner and attributes; what keeps that
    // from being done (the writer is then of no use), or None.
    TOverwriteNeed Start();

    void Write(std::string_view bytes) override;
    void Commit() override;

private:
    void Drop() noexcept; // closes and removes the temporary file
    [[noreturn]] void Fail(TFileStep step, int error);
    bool MakeTemporary(); // false when the folder takes no new file
    TOverwriteNeed KeepOwnerAndAttributes();

    const TWriteTarget& target_;
    TFileDescriptor fd_;    // the temporary file
    std::string temporary_; // its name in the folder, while it has one
    bool unnamed_ = false;  // it has no name yet
    long long written_ = 0;
    long long writtenBack_ = 0; // bytes sent on their way to the disk before Commit()
};

// The writer's temporary files are named ".orvelin-<16 random hexadecimal digits>-<target>".
// Its writer holds a write lock on it (an open-file-description lock, which other PID
// namespaces and NFS clients see too) for as long as it is at work. A later run can so tell the
// ones a crashed or killed writer left from anyone else's files, whatever their names.
inline constexpr std::string_view kTemporaryPrefix = ".orvelin-";
inline constexpr std::size_t kTemporaryRandom = 16;
// True when `name` has the form of the writer's temporary files (and nothing more is known).
bool IsTemporaryName(std::string_view name);
// True when the file at `path` is a temporary file a writer of this user's left: its name's
// form (with its sixteen random digits), this user's, one name, and no writer's lock on it.
bool IsLeftoverTemporary(const std::string& path);
// Removes the file at `path` if it is such a leftover, checked as it is removed; true when it
// was removed.
bool RemoveLeftoverTemporary(const std::string& path);

} // namespace orvelin
