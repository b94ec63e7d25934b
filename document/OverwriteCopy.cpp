#include "OverwriteCopy.h"

#include "FileDescriptor.h"
#include "FileIO.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <random>
#include <sys/xattr.h>
#include <unistd.h>

namespace orvelin {

namespace detail {

// "orvelin old bytes 2 <device> <inode> <id> <path length> <path>\n", then the state line.
// Copies of an earlier version (without the "2") say nothing of the file's state: they are
// only ever named, never put back by themselves.
constexpr std::string_view kCopyMagic = "orvelin old bytes ";
constexpr std::string_view kCopyVersion = "2 ";

TCopyState StateOf(const struct stat& st, bool marked) {
    return {static_cast<long long>(st.st_size), static_cast<long long>(st.st_ctim.tv_sec),
            static_cast<long long>(st.st_ctim.tv_nsec), marked};
}

TCopyState PoisonedState() {
    return {};
}

std::string NewCopyId() {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::random_device random;
    std::string id(16, '0');
    for (char& c : id) c = kDigits[random() % 16];
    return id;
}

namespace {

// Always the same length, so that it can be rewritten in place.
std::string StateLine(const TCopyState& state) {
    char line[96];
    std::snprintf(line, sizeof line, "state %020lld %020lld %09lld %d\n", state.size,
                  state.changeSec, state.changeNsec, state.marked ? 1 : 0);
    return line;
}

} // namespace

std::string CopyHeader(const struct stat& st, const std::string& id, const std::string& path,
                       const TCopyState& state) {
    return std::string(kCopyMagic) + std::string(kCopyVersion) + std::to_string(st.st_dev) + " " +
           std::to_string(st.st_ino) + " " + id + " " + std::to_string(path.size()) + " " + path +
           "\n" + StateLine(state);
}

bool WriteCopyState(int copy, const std::string& header, const TCopyState& state) {
    const std::string line = StateLine(state);
    const std::size_t at = header.find('\n') + 1;
    return ::pwrite(copy, line.data(), line.size(), static_cast<off_t>(at)) ==
           static_cast<ssize_t>(line.size());
}

bool TakeWriterLock(int fd) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

bool CarriesMark(int file, const std::string& id) {
    char mark[32] = {};
    const ssize_t n = ::fgetxattr(file, kMarkAttribute, mark, sizeof mark - 1);
    return n == static_cast<ssize_t>(id.size()) && id == mark;
}

bool PutBack(int copy, long long at, long long size, int file) {
    return CopyStart(copy, file, size, -1, at, 0) && ::ftruncate(file, size) == 0 &&
           ::fdatasync(file) == 0;
}

} // namespace detail

using namespace detail;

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

std::optional<TCopy> ReadCopy(int fd, const struct stat& st) {
    std::string head(8192, '\0');
    const ssize_t got = ::pread(fd, head.data(), head.size(), 0);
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
    copy.size = static_cast<long long>(st.st_size) - copy.bytesAt;
    return copy.size >= 0 ? std::optional<TCopy>(copy) : std::nullopt;
}

// A copy this user's writer made: a regular file of this user's that nobody else may read or
// write (the spool may be the temporary folder everyone writes to).
bool OursToTouch(const struct stat& st) {
    return S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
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
    struct stat st {};
    if (::fstat(file, &st) != 0 || !S_ISREG(st.st_mode) || st.st_dev != copy.device ||
        st.st_ino != copy.inode)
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
    const TFileDescriptor spoolFolder(::open(spool.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const int folder = spoolFolder.Get();
    if (folder < 0) return recovery;
    std::vector<std::string> copies, partials;
    if (DIR* listing = ::fdopendir(::dup(folder))) {
        while (const dirent* entry = ::readdir(listing)) {
            const std::string_view name = entry->d_name;
            if (name.starts_with(kCopyPrefix)) copies.emplace_back(name);
            if (name.starts_with(kPartialPrefix)) partials.emplace_back(name);
        }
        ::closedir(listing);
    }
    // A copy still being made when its writer died: the file was not touched yet.
    for (const std::string& name : partials) {
        const TFileDescriptor partial(
            ::openat(folder, name.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
        struct stat st {};
        if (partial.Get() >= 0 && ::fstat(partial.Get(), &st) == 0 && OursToTouch(st) &&
            TakeWriterLock(partial.Get()) && !dryRun)
            ::unlinkat(folder, name.c_str(), 0);
    }
    for (const std::string& name : copies) {
        const TFileDescriptor copyFile(
            ::openat(folder, name.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
        const int copyFd = copyFile.Get();
        struct stat copyStat {};
        if (copyFd < 0 || ::fstat(copyFd, &copyStat) != 0 || !OursToTouch(copyStat)) continue;
        // Held by a live writer, wherever it runs: its copy is its own business still. The lock
        // stays with this run until it is done with the copy.
        if (!TakeWriterLock(copyFd)) continue;
        const std::string copyPath = spool + "/" + name;
        const std::optional<TCopy> copy = ReadCopy(copyFd, copyStat);
        if (!copy) {
            recovery.kept.push_back({copyPath, "", "it does not say which file it belongs to"});
            continue;
        }
        const TFileDescriptor fileFd(
            ::open(copy->path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK));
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
        ::unlinkat(folder, name.c_str(), 0);
        ::fsync(folder);
        ::fremovexattr(fileFd.Get(), kMarkAttribute);
        recovery.restored.push_back(copy->path);
    }
    return recovery;
}

namespace {

// Opens `copy` for the user's own command: it must be a copy of theirs that no writer holds.
TFileDescriptor OpenCopyOnWord(const std::string& copy, struct stat& st, TCopy& described) {
    TFileDescriptor fd(::open(copy.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (fd.Get() < 0) throw EFileFailure(TFileStep::Open, errno, copy);
    if (::fstat(fd.Get(), &st) != 0) throw EFileFailure(TFileStep::Open, errno, copy);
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
    struct stat st {};
    TCopy described;
    const TFileDescriptor fd = OpenCopyOnWord(copy, st, described);
    const std::string target = file.empty() ? described.path : file;
    {
        TSafeFileWriter writer(target);
        std::string buffer(std::size_t{1} << 20, '\0');
        for (long long at = 0; at < described.size;) {
            const auto n = static_cast<std::size_t>(
                std::min<long long>(described.size - at, static_cast<long long>(buffer.size())));
            if (!PreadAll(fd.Get(), buffer.data(), n, static_cast<off_t>(described.bytesAt + at)))
                throw EFileFailure(TFileStep::Read, errno, copy);
            writer.Write(std::string_view(buffer.data(), n));
            at += static_cast<long long>(n);
        }
        writer.Commit();
    }
    ::removexattr(target.c_str(), kMarkAttribute); // the cut-short write's mark, if it is there
    if (::unlink(copy.c_str()) != 0) throw EFileFailure(TFileStep::Replace, errno, copy);
}

void ForgetCopy(const std::string& copy) {
    struct stat st {};
    TCopy described;
    const TFileDescriptor fd = OpenCopyOnWord(copy, st, described);
    if (::unlink(copy.c_str()) != 0) throw EFileFailure(TFileStep::Replace, errno, copy);
}

} // namespace orvelin
