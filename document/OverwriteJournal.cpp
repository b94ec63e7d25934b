#include "document/OverwriteJournal.h"

#include "document/FileDescriptor.h"
#include "document/FileIO.h"
#include "document/FileSystem.h"
#include "document/FileWriter.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>

namespace orvelin {

namespace detail {

// "orvelin old bytes 2 <device> <inode> <id> <path length> <path>\n", then the state line.
// Copies of an earlier version (without the "2") say nothing of the file's state: they are
// only ever named, never put back by themselves.
constexpr std::string_view kCopyMagic = "orvelin old bytes ";
constexpr std::string_view kCopyVersion = "2 ";

TCopyState StateOf(const TFileStatus& st, bool marked) {
    return {st.size, st.changed.seconds, st.changed.nanoseconds, marked};
}

TCopyState PoisonedState() {
    return {};
}

namespace {

// A random id for a copy: its name and the file's mark.
std::string NewCopyId() {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::random_device random;
    std::string id(16, '0');
    for (char& c : id) c = kDigits[random() % 16];
    return id;
}

// Always the same length, so that it can be rewritten in place.
std::string StateLine(const TCopyState& state) {
    char line[96];
    std::snprintf(line, sizeof line, "state %020lld %020lld %09lld %d\n", state.size,
                  state.changeSec, state.changeNsec, state.marked ? 1 : 0);
    return line;
}

// Rewrites the state line of a copy made with that header, in place. False with errno.
bool WriteCopyState(int copy, const std::string& header, const TCopyState& state) {
    const std::size_t at = header.find('\n') + 1;
    return FileSystem().WriteAt(copy, StateLine(state), static_cast<long long>(at));
}

// True when the file carries the mark of the copy `id`.
bool CarriesMark(int file, const std::string& id) {
    std::string mark;
    return FileSystem().Attribute(file, kMarkAttribute, mark) && mark == id;
}

// Puts `size` old bytes from `at` in the copy over the file, cuts it to them and syncs it;
// false with errno.
bool PutBack(int copy, long long at, long long size, int file) {
    return CopyBytes(copy, file, size, at, 0) && FileSystem().Truncate(file, size) &&
           FileSystem().Sync(file, TSync::Data);
}

// Syncs a folder, so that a rename in it reaches the disk; false with errno.
bool SyncFolder(const std::string& path) {
    const TFileDescriptor folder(
        FileSystem().Open(TFileSystem::kHere, path, TOpen::kRead | TOpen::kFolder));
    return folder.Get() >= 0 && FileSystem().Sync(folder.Get(), TSync::All);
}

} // namespace

std::string CopyHeader(const TFileStatus& st, const std::string& id, const std::string& path,
                       const TCopyState& state) {
    return std::string(kCopyMagic) + std::string(kCopyVersion) + std::to_string(st.device) + " " +
           std::to_string(st.identity) + " " + id + " " + std::to_string(path.size()) + " " + path +
           "\n" + StateLine(state);
}

bool CopyBytes(int from, int to, long long length, long long fromAt, long long toAt) {
    std::string buffer(std::size_t{1} << 20, '\0');
    for (long long at = 0; at < length;) {
        const auto n = static_cast<std::size_t>(
            std::min<long long>(length - at, static_cast<long long>(buffer.size())));
        if (!PreadAll(from, buffer.data(), n, fromAt + at) ||
            !FileSystem().WriteAt(to, std::string_view(buffer.data(), n), toAt + at))
            return false;
        at += static_cast<long long>(n);
    }
    return true;
}

std::string SpoolFolder() {
    return UserCacheFolder();
}

} // namespace detail

using namespace detail;

bool TOverwriteJournal::Begin(int file, const TFileStatus& st, const std::string& path,
                              const std::string& name) {
    TFileSystem& fs = FileSystem();
    spool_ = SpoolFolder();
    id_ = NewCopyId();
    const std::string stem = id_ + "-" + (name.size() < 200 ? name : "file");
    const std::string partial = spool_ + kPathSeparator + std::string(kPartialPrefix) + stem;
    backup_ = spool_ + kPathSeparator + std::string(kCopyPrefix) + stem;
    oldSize_ = st.size;
    header_ = CopyHeader(st, id_, path, StateOf(st, false));
    copy_ = TFileDescriptor(fs.CreateNew(TFileSystem::kHere, partial, 0600, true));
    if (copy_.Get() < 0) return false;
    const int copy = copy_.Get();
    if (TakeWriterLock(copy) && fs.WriteAt(copy, header_, 0) &&
        CopyBytes(file, copy, oldSize_, 0, static_cast<long long>(header_.size())) &&
        fs.Sync(copy, TSync::All) &&
        fs.Rename(TFileSystem::kHere, partial, TFileSystem::kHere, backup_) && SyncFolder(spool_))
        return true;
    const int error = errno;
    fs.Remove(TFileSystem::kHere, partial);
    fs.Remove(TFileSystem::kHere, backup_);
    copy_.Close();
    errno = error;
    return false;
}

void TOverwriteJournal::Mark(int file) {
    marked_ = FileSystem().SetAttribute(file, kMarkAttribute, id_);
}

bool TOverwriteJournal::Record(int file, TFileStatus& st) {
    return FileSystem().Stat(file, st) &&
           WriteCopyState(copy_.Get(), header_, StateOf(st, marked_));
}

bool TOverwriteJournal::Sync() {
    return FileSystem().Sync(copy_.Get(), TSync::Data);
}

void TOverwriteJournal::Poison(int file) {
    WriteCopyState(copy_.Get(), header_, PoisonedState());
    FileSystem().Sync(copy_.Get(), TSync::Data);
    FileSystem().RemoveAttribute(file, kMarkAttribute);
}

bool TOverwriteJournal::CarriesMark(int file) const {
    return detail::CarriesMark(file, id_);
}

bool TOverwriteJournal::PutBack(int file) {
    return detail::PutBack(copy_.Get(), static_cast<long long>(header_.size()), oldSize_, file);
}

void TOverwriteJournal::Finish(int file) {
    // A mark left by a crash between the two names a copy that no longer is, and is dropped
    // with the next overwrite.
    FileSystem().Remove(TFileSystem::kHere, backup_);
    SyncFolder(spool_);
    if (marked_) FileSystem().RemoveAttribute(file, kMarkAttribute);
}

void TOverwriteJournal::Drop() {
    FileSystem().Remove(TFileSystem::kHere, backup_);
}

namespace {

// A copy as its header describes it.
struct TCopy {
    bool versioned = false; // a header with a recorded state
    unsigned long long device = 0, inode = 0;
    std::string id, path;
    TCopyState state;
    long long bytesAt = 0; // where the old bytes start
    long long size = 0;    // how many there are
};

// Whether `name` in `folder` still names the file `held` is the status of: not removed (on
// Windows, not waiting for its last handle to go) nor replaced since it was opened.
bool StillNamed(int folder, const std::string& name, const TFileStatus& held) {
    const TFileDescriptor again(
        FileSystem().Open(folder, name, TOpen::kRead | TOpen::kNoFollow | TOpen::kNonBlocking));
    TFileStatus st;
    return again.Get() >= 0 && FileSystem().Stat(again.Get(), st) && st.device == held.device &&
           st.identity == held.identity;
}

std::optional<TCopy> ReadCopy(int fd, const TFileStatus& st) {
    std::string head(8192, '\0');
    const long long got = ReadBytesAt(fd, head.data(), head.size(), 0);
    if (got <= 0) return std::nullopt;
    head.resize(static_cast<std::size_t>(got));
    if (!std::string_view(head).starts_with(kCopyMagic)) return std::nullopt;
    TCopy copy;
    std::size_t at = kCopyMagic.size();
    copy.versioned = std::string_view(head).substr(at).starts_with(kCopyVersion);
    if (copy.versioned) at += kCopyVersion.size();
    char id[17] = {};
    std::size_t length = 0;
    int used = 0;
    const int fields = copy.versioned ? std::sscanf(head.c_str() + at, "%llu %llu %16s %zu %n",
                                                    &copy.device, &copy.inode, id, &length, &used)
                                      : std::sscanf(head.c_str() + at, "%llu %llu %zu %n",
                                                    &copy.device, &copy.inode, &length, &used);
    if (fields != (copy.versioned ? 4 : 3)) return std::nullopt;
    at += static_cast<std::size_t>(used);
    if (at + length >= head.size() || head[at + length] != '\n') return std::nullopt;
    copy.id = id;
    copy.path = head.substr(at, length);
    at += length + 1;
    if (copy.versioned) {
        int marked = 0;
        int stateUsed = 0;
        if (std::sscanf(head.c_str() + at, "state %lld %lld %lld %d\n%n", &copy.state.size,
                        &copy.state.changeSec, &copy.state.changeNsec, &marked, &stateUsed) != 4 ||
            stateUsed == 0)
            return std::nullopt;
        copy.state.marked = marked != 0;
        at += static_cast<std::size_t>(stateUsed);
    }
    copy.bytesAt = static_cast<long long>(at);
    copy.size = st.size - copy.bytesAt;
    return copy.size >= 0 ? std::optional<TCopy>(copy) : std::nullopt;
}

// A copy this user's writer made: a regular file of this user's that nobody else may read or
// write (the spool may be the temporary folder everyone writes to).
bool OursToTouch(const TFileStatus& st) {
    return st.Is(TFileKind::Regular) && st.owner == CurrentUser() && (st.mode & 077) == 0;
}

// Why `file` may not take the copy's bytes by itself, or nothing when it may: it must be the
// very file the write was cut short in, as that write left it.
std::string WhyNotPutBack(const TCopy& copy, int file, int openError) {
    if (!copy.versioned)
        return "it was made by an earlier version, which kept no record of the file to check";
    if (copy.state.size < 0) return "another program wrote the file while it was written";
    if (file < 0)
        return openError == ENOENT
                   ? "the file is gone (moved or removed)"
                   : std::string("the file cannot be opened: ") + std::strerror(openError);
    TFileStatus st;
    if (!FileSystem().Stat(file, st) || !st.Is(TFileKind::Regular) || st.device != copy.device ||
        st.identity != copy.inode)
        return "another file has the name now";
    if (copy.state.marked && !CarriesMark(file, copy.id))
        return "the file is another one now, or was written since (its mark is gone)";
    const TCopyState now = StateOf(st, copy.state.marked);
    if (now.size != copy.state.size || now.changeSec != copy.state.changeSec ||
        now.changeNsec != copy.state.changeNsec)
        return "the file was changed after the write was cut short";
    return {};
}

} // namespace

TRecovery RecoverInterruptedOverwrites(bool dryRun) {
    TRecovery recovery;
    const std::string spool = SpoolFolder();
    const TFileDescriptor spoolFolder(
        FileSystem().Open(TFileSystem::kHere, spool, TOpen::kRead | TOpen::kFolder));
    const int folder = spoolFolder.Get();
    if (folder < 0) return recovery;
    std::vector<std::string> names, copies, partials;
    if (ListFolder(folder, names)) {
        for (const std::string& name : names) {
            if (std::string_view(name).starts_with(kCopyPrefix)) copies.push_back(name);
            if (std::string_view(name).starts_with(kPartialPrefix)) partials.push_back(name);
        }
    }
    // A copy still being made when its writer died: the file was not touched yet.
    for (const std::string& name : partials) {
        TFileDescriptor partial(FileSystem().Open(
            folder, name, TOpen::kReadWrite | TOpen::kNoFollow | TOpen::kNonBlocking));
        TFileStatus st;
        if (partial.Get() >= 0 && FileSystem().Stat(partial.Get(), st) && OursToTouch(st) &&
            TakeWriterLock(partial.Get()) && !dryRun) {
            if (!kRemovesOpenFiles) partial.Close(); // the lock is of no use past this point
            FileSystem().Remove(folder, name);
        }
    }
    for (const std::string& name : copies) {
        TFileDescriptor copyFile(FileSystem().Open(
            folder, name, TOpen::kReadWrite | TOpen::kNoFollow | TOpen::kNonBlocking));
        const int copyFd = copyFile.Get();
        TFileStatus copyStat;
        if (copyFd < 0 || !FileSystem().Stat(copyFd, copyStat) || !OursToTouch(copyStat)) continue;
        // Held by a live writer, wherever it runs: its copy is its own business still. The lock
        // stays with this run until it is done with the copy.
        if (!TakeWriterLock(copyFd)) continue;
        // A writer that finished between this run's open and its lock dropped the copy's name
        // first: its file is as it wrote it, whatever the copy's last record says (where no
        // mark on the file tells, Windows, that record matches the finished file).
        if (!StillNamed(folder, name, copyStat)) continue;
        const std::string copyPath = std::string(spool).append(kPathSeparator).append(name);
        const std::optional<TCopy> copy = ReadCopy(copyFd, copyStat);
        if (!copy) {
            recovery.kept.push_back({copyPath, "", "it does not say which file it belongs to"});
            continue;
        }
        const TFileDescriptor fileFd(
            FileSystem().Open(TFileSystem::kHere, copy->path,
                              TOpen::kReadWrite | TOpen::kNoFollow | TOpen::kNonBlocking));
        const int openError = fileFd.Get() < 0 ? errno : 0;
        const std::string why = WhyNotPutBack(*copy, fileFd.Get(), openError);
        if (!why.empty()) {
            recovery.kept.push_back({copyPath, copy->path, why});
            continue;
        }
        if (dryRun) {
            recovery.restored.push_back(copy->path);
            continue;
        }
        if (!PutBack(copyFd, copy->bytesAt, copy->size, fileFd.Get())) {
            recovery.kept.push_back(
                {copyPath, copy->path,
                 std::string("putting it back failed: ") + std::strerror(errno)});
            continue;
        }
        // The file is whole again before its copy goes; the mark goes last.
        if (!kRemovesOpenFiles) copyFile.Close();
        FileSystem().Remove(folder, name);
        FileSystem().Sync(folder, TSync::All);
        FileSystem().RemoveAttribute(fileFd.Get(), kMarkAttribute);
        recovery.restored.push_back(copy->path);
    }
    return recovery;
}

namespace {

// Opens `copy` for the user's own command: it must be a copy of theirs that no writer holds.
TFileDescriptor OpenCopyOnWord(const std::string& copy, TFileStatus& st, TCopy& described) {
    TFileDescriptor fd(FileSystem().Open(
        TFileSystem::kHere, copy, TOpen::kReadWrite | TOpen::kNoFollow | TOpen::kNonBlocking));
    if (fd.Get() < 0) throw EFileFailure(TFileStep::Open, errno, copy);
    if (!FileSystem().Stat(fd.Get(), st)) throw EFileFailure(TFileStep::Open, errno, copy);
    if (!OursToTouch(st))
        throw EFileFailure(TFileStep::Open, 0, copy, "it is no copy of this user's old bytes");
    const std::optional<TCopy> parsed = ReadCopy(fd.Get(), st);
    if (!parsed)
        throw EFileFailure(TFileStep::Open, 0, copy, "it is no copy of a file's old bytes");
    if (!TakeWriterLock(fd.Get()))
        throw EFileFailure(TFileStep::Open, 0, copy, "a writer is still at work with it");
    described = *parsed;
    return fd;
}

} // namespace

void RestoreCopy(const std::string& copy, const std::string& file) {
    TFileStatus st;
    TCopy described;
    TFileDescriptor fd = OpenCopyOnWord(copy, st, described);
    const std::string target = file.empty() ? described.path : file;
    {
        TSafeFileWriter writer(target);
        std::string buffer(std::size_t{1} << 20, '\0');
        for (long long at = 0; at < described.size;) {
            const auto n = static_cast<std::size_t>(
                std::min<long long>(described.size - at, static_cast<long long>(buffer.size())));
            if (!PreadAll(fd.Get(), buffer.data(), n, described.bytesAt + at))
                throw EFileFailure(TFileStep::Read, errno, copy);
            writer.Write(std::string_view(buffer.data(), n));
            at += static_cast<long long>(n);
        }
        writer.Commit();
    }
    // The cut-short write's mark, if it is there.
    if (const TFileDescriptor written(FileSystem().Open(TFileSystem::kHere, target, TOpen::kRead));
        written.Get() >= 0)
        FileSystem().RemoveAttribute(written.Get(), kMarkAttribute);
    if (!kRemovesOpenFiles) fd.Close();
    if (!FileSystem().Remove(TFileSystem::kHere, copy))
        throw EFileFailure(TFileStep::Replace, errno, copy);
}

void ForgetCopy(const std::string& copy) {
    TFileStatus st;
    TCopy described;
    TFileDescriptor fd = OpenCopyOnWord(copy, st, described);
    if (!kRemovesOpenFiles) fd.Close();
    if (!FileSystem().Remove(TFileSystem::kHere, copy))
        throw EFileFailure(TFileStep::Replace, errno, copy);
}

} // namespace orvelin
