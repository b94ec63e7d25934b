// What the two writers behind TSafeFileWriter share: the file a write is meant for, looked up
// once, and the little they both do with it.
#pragma once

#include "document/FileDescriptor.h"
#include "document/FileIO.h"

#include "document/FileSystem.h"

#include <string>
#include <string_view>

namespace orvelin {

// The file a write goes to: links followed (where the rules allow) to the final target, its
// folder held open, and the file as it was when the write began.
struct TWriteTarget {
    std::string path; // as given, for the failures
    TWriteRules rules;
    TFileDescriptor folder; // the final target's folder: everything goes through it
    std::string folderPath; // its path, and the name in it
    std::string name;
    bool exists = false;
    TFileStatus old;

    // Whether the name is looked at through links (or the file under it itself).
    bool FollowsLinks() const { return rules.folder < 0 && rules.followLinks; }
    [[noreturn]] void Fail(TFileStep step, int error, std::string detail = {},
                           TOverwriteNeed need = TOverwriteNeed::None) const;
};

// Looks the target up: throws EFileFailure with Create where it cannot be written at all (a
// folder, a link not to be followed, no write access).
void FindTarget(TWriteTarget& target);
// Why the target cannot be replaced through a temporary file, as far as can be told before
// one is made: its other names, or a folder where nothing may be renamed.
TOverwriteNeed NeedBeforeTemporary(const TWriteTarget& target);
// Fails with Changed (or Replace, for a link that took the file's place) when the file under
// the name, or the one held at `held` (or -1), is no longer the one the rules say was read.
void CheckUnchanged(const TWriteTarget& target, int held, TOverwriteNeed need);

// Same file (device and identity), size, modification and change time.
bool SameFile(const TFileStatus& a, const TFileStatus& b);
// What the failures say of a need: "the file has other names (hard links)".
const char* NeedText(TOverwriteNeed need);

// Takes the lock a live writer holds on its temporary file and on its copy of old bytes (an
// exclusive TakeLock: on Linux an open-file-description write lock, which other PID namespaces
// and NFS clients see too), without waiting: false when another has it.
bool TakeWriterLock(int fd);

// One of the two writers.
class TFileWriter {
public:
    virtual ~TFileWriter() = default; // without Commit(): discards what was written
    // Both fail with EFileFailure; the writer is done with after a failure.
    virtual void Write(std::string_view bytes) = 0;
    virtual void Commit() = 0;
};

} // namespace orvelin
