// The copy of a file's old bytes that an overwrite in place keeps until its new bytes are on
// the disk, and what a later run does with a copy that a crash or a kill left behind.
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

#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

namespace orvelin {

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
TCopyState StateOf(const struct stat& st, bool marked);
TCopyState PoisonedState();

inline constexpr const char* kMarkAttribute = "user.orvelin.overwrite";
inline constexpr std::string_view kCopyPrefix = "orvelin-old-";
inline constexpr std::string_view kPartialPrefix = "orvelin-partial-"; // a copy being made

// A random id for a copy: its name and the file's mark.
std::string NewCopyId();
// The copy's first two lines: what it is, the file's device, inode and path, and its state.
// The old bytes follow them.
std::string CopyHeader(const struct stat& st, const std::string& id, const std::string& path,
                       const TCopyState& state);
// Rewrites the state line of a copy made with that header, in place. False with errno.
bool WriteCopyState(int copy, const std::string& header, const TCopyState& state);
// Takes the lock a live writer holds on its copy and on its temporary file (an open-file-
// description write lock), without waiting: false when another has it.
bool TakeWriterLock(int fd);
// True when the file carries the mark of the copy `id`.
bool CarriesMark(int file, const std::string& id);
// Puts `size` old bytes from `at` in the copy over the file, cuts it to them and syncs it;
// false with errno.
bool PutBack(int copy, long long at, long long size, int file);

// The file layer's own, shared with the copies: where an overwrite gathers the new bytes and
// keeps its copy of the old ones; and a copy of the first `length` bytes of one file over the
// start of another (`limit`, or -1, makes it fail with ENOSPC past that many bytes, for the
// tests), false with errno.
std::string SpoolFolder();
bool CopyStart(int from, int to, long long length, long long limit = -1, long long fromAt = 0,
               long long toAt = 0);

} // namespace detail

} // namespace orvelin
