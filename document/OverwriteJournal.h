// The journal of an overwrite in place: the copy of a file's old bytes that it keeps until its
// new bytes are on the disk, the mark and the records that tie the copy to the file, and what a
// later run does with a copy that a crash or a kill left behind.
//
// A copy is put back only into the file whose overwrite it cut short, and only while nothing
// else has touched that file since. Three things prove that:
// - the writer holds a lock on its copy (an open-file-description lock, which other PID
//   namespaces and NFS clients see too) for as long as it writes: a copy whose lock can be
//   taken has no live writer;
// - before its first byte, the writer marks the file with an extended attribute naming the
//   copy, and removes it once the new bytes are on the disk: a file without the mark is not the
//   one written (a new file under the name, or the same inode number given to another);
// - after every piece it writes, the writer records in the copy the file's size and change
//   time: any later write, rename, change of mode or attribute by anyone moves the change time.
// Anything else (another file, the mark gone, another size or change time, a copy of an older
// version) keeps the copy, and every run names it with its file until the user puts it back
// (RestoreCopy) or drops it (ForgetCopy).
#pragma once

#include "document/FileDescriptor.h"
#include "document/FileSystem.h"

#include <string>
#include <string_view>
#include <vector>

namespace orvelin {

// The extended attribute that marks a file as the one a copy belongs to; its value is the
// copy's id.
inline constexpr const char* kMarkAttribute = "user.orvelin.overwrite";

// The copy one overwrite keeps, from before its first byte until its new bytes are on the disk.
class TOverwriteJournal {
public:
    TOverwriteJournal() = default;
    TOverwriteJournal(const TOverwriteJournal&) = delete;
    TOverwriteJournal& operator=(const TOverwriteJournal&) = delete;

    // Makes the copy of the old bytes of `file` (`st` its status, `path` its path from the root,
    // `name` its name) in the spool: made under a name of its own and given its final one only
    // once it is whole and on the disk, so that a copy cut short by a crash is never taken for
    // the old bytes; locked for as long as this lives. False with errno, leaving no copy.
    bool Begin(int file, const TFileStatus& st, const std::string& path, const std::string& name);
    // Marks the file as the one this copy belongs to, where it takes the mark.
    void Mark(int file);
    bool Marked() const { return marked_; }
    // Records in the copy the file's size and change time (`st` gets them); false with errno.
    bool Record(int file, TFileStatus& st);
    // The records on the disk; false with errno.
    bool Sync();
    // Another writer came in: the copy is never to be put back by itself.
    void Poison(int file);
    // True when the file still carries this copy's mark.
    bool CarriesMark(int file) const;
    // Puts the old bytes back over the file, cuts it to them and syncs it; false with errno.
    bool PutBack(int file);
    // The file is whole (new or old): the copy goes, then the mark.
    void Finish(int file);
    // The file was never touched: the copy goes.
    void Drop();

    const std::string& Spool() const { return spool_; }
    const std::string& Path() const { return backup_; } // where the copy is

private:
    std::string spool_, id_, backup_, header_;
    TFileDescriptor copy_;
    long long oldSize_ = 0;
    bool marked_ = false;
};

// A copy that a run found and did not put back, with its file and why.
struct TKeptCopy {
    std::string copy; // the copy's path
    std::string file; // the file whose old bytes it holds, as the writer named it
    std::string why;  // "the file was changed after the write was cut short", ...
};

struct TRecovery {
    std::vector<std::string> restored; // files put back (or, in a dry run, that would be)
    std::vector<TKeptCopy> kept;
};

// Looks at the copies earlier writers of this user left in the spool folder: puts back those
// that can be proven to belong to their file as the cut-short write left it, removes copies
// that were still being made when their writer died, and names every other. With `dryRun`,
// writes and removes nothing and says what it would put back.
TRecovery RecoverInterruptedOverwrites(bool dryRun = false);

// Puts the old bytes of `copy` into `file` (the file the copy names, when empty) on the user's
// word, whatever became of the file since: through the safe writer, so that the file's present
// bytes are never lost on the way. Then drops the copy. Throws EFileFailure; the copy stays.
void RestoreCopy(const std::string& copy, const std::string& file = {});

// Removes a copy of this user's, on the user's word. Throws EFileFailure when `copy` is no such
// copy (another file, another user's) or cannot be removed.
void ForgetCopy(const std::string& copy);

namespace detail {

// What the writer records: the file's size and change time after its last write, and whether
// it carries the mark. A poisoned state (another writer came in) is never matched.
struct TCopyState {
    long long size = -1;
    long long changeSec = 0;
    long long changeNsec = 0;
    bool marked = false;
};
TCopyState StateOf(const TFileStatus& st, bool marked);
TCopyState PoisonedState();

inline constexpr std::string_view kCopyPrefix = "orvelin-old-";
inline constexpr std::string_view kPartialPrefix = "orvelin-partial-"; // a copy being made

// The copy's first two lines: what it is, the file's device, inode and path, and its state.
// The old bytes follow them.
std::string CopyHeader(const TFileStatus& st, const std::string& id, const std::string& path,
                       const TCopyState& state);

// Where an overwrite gathers the new bytes and keeps its copy of the old ones: the user's cache
// folder ($XDG_CACHE_HOME/orvelin, else ~/.cache/orvelin; %LOCALAPPDATA%\Orvelin on Windows),
// else the temporary folder.
std::string SpoolFolder();
// Copies `length` bytes of one file from `fromAt` over another at `toAt`; false with errno.
bool CopyBytes(int from, int to, long long length, long long fromAt, long long toAt);

} // namespace detail

} // namespace orvelin
