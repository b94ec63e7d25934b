#include "FileIO.h"

#include "FileDescriptor.h"
#include "MemoryRoom.h"
#include "OverwriteCopy.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <linux/fs.h>
#include <new>
#include <optional>
#include <random>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utility>

namespace orvelin {

TFileFaults& FileFaults() {
    static TFileFaults faults;
    return faults;
}

bool WriteAll(int fd, std::string_view bytes) {
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t done = ::write(fd, p, left);
        if (done < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (done == 0) {
            errno = ENOSPC;
            return false;
        }
        p += done;
        left -= static_cast<std::size_t>(done);
    }
    return true;
}

bool PreadAll(int fd, char* p, std::size_t n, off_t at) {
    while (n > 0) {
        const ssize_t got = ::pread(fd, p, n, at);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            if (got == 0) errno = EIO; // the file is shorter than it was
            return false;
        }
        p += got;
        n -= static_cast<std::size_t>(got);
        at += got;
    }
    return true;
}

bool IsTemporaryName(std::string_view name) {
    if (!name.starts_with(kTemporaryPrefix)) return false;
    name.remove_prefix(kTemporaryPrefix.size());
    // Sixteen random hexadecimal digits, a dash, the target's name.
    if (name.size() < kTemporaryRandom + 2 || name[kTemporaryRandom] != '-') return false;
    for (std::size_t i = 0; i < kTemporaryRandom; ++i)
        if (!((name[i] >= '0' && name[i] <= '9') || (name[i] >= 'a' && name[i] <= 'f')))
            return false;
    return true;
}

namespace {

// The file at `path`, opened as what it is (never through a link, never waiting on a pipe),
// where it is a temporary file a writer of this user's left: its name's form, this user's,
// with no other name, and no writer's lock on it. (Not by its mode: a temporary file takes its
// target's bits just before it takes the target's place, and a kill in that instant leaves it
// with them.) Otherwise a closed descriptor.
TFileDescriptor OpenLeftover(const std::string& path, struct stat& st) {
    const std::size_t slash = path.rfind('/');
    if (!IsTemporaryName(slash == std::string::npos ? path : path.substr(slash + 1))) return {};
    TFileDescriptor file(
        ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
    if (file.Get() < 0 || ::fstat(file.Get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_uid != ::geteuid() || st.st_nlink != 1)
        return {};
    // A live writer holds a write lock on its temporary file, wherever it runs.
    struct flock lock {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    if (::fcntl(file.Get(), F_OFD_SETLK, &lock) != 0) return {};
    return file;
}

} // namespace

bool IsLeftoverTemporary(const std::string& path) {
    struct stat st {};
    return OpenLeftover(path, st).Get() >= 0;
}

bool RemoveLeftoverTemporary(const std::string& path) {
    struct stat st {};
    const TFileDescriptor file = OpenLeftover(path, st);
    if (file.Get() < 0) return false;
    // Still the file looked at, under its name.
    struct stat named {};
    if (::lstat(path.c_str(), &named) != 0 || named.st_dev != st.st_dev ||
        named.st_ino != st.st_ino)
        return false;
    return ::unlink(path.c_str()) == 0;
}

EFileFailure::EFileFailure(TFileStep step, int error, std::string path, std::string detail,
                           TOverwriteNeed need)
    : std::runtime_error(error != 0 ? std::strerror(error) : detail), step_(step), error_(error),
      path_(std::move(path)), detail_(std::move(detail)), need_(need) {}

std::string EFileFailure::Reason() const {
    if (error_ == 0) return detail_;
    std::string reason = std::strerror(error_);
    if (!detail_.empty()) reason += "; " + detail_;
    return reason;
}

namespace {

// What a file that is not a regular one is, for the message that refuses it.
std::string NotARegularFile(mode_t mode) {
    const char* kind = S_ISFIFO(mode)                   ? "a named pipe"
                       : S_ISCHR(mode) || S_ISBLK(mode) ? "a device"
                       : S_ISSOCK(mode)                 ? "a socket"
                                                        : "a special file";
    return std::string("it is not a regular file (") + kind + ")";
}

[[noreturn]] void TooBigToRead(const std::string& path, std::uint64_t size,
                               std::optional<std::uint64_t> room) {
    throw EFileFailure(
        TFileStep::Open, ENOMEM, path,
        "it is too big: " + ReadableSize(size) +
            (room ? ", with " + ReadableSize(*room) + " of memory available" : std::string()));
}

} // namespace

std::string ReadWholeFile(const std::string& path) {
    // O_NONBLOCK: opening a named pipe must not wait for a writer; it is refused below, as is
    // every file that is not a regular one (a device such as /dev/zero never ends).
    const TFileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    const int fd = file.Get();
    if (fd < 0) throw EFileFailure(TFileStep::Open, errno, path);

    struct stat st {};
    if (::fstat(fd, &st) != 0) throw EFileFailure(TFileStep::Open, errno, path);
    if (S_ISDIR(st.st_mode)) throw EFileFailure(TFileStep::Open, EISDIR, path);
    if (!S_ISREG(st.st_mode))
        throw EFileFailure(TFileStep::Open, 0, path, NotARegularFile(st.st_mode));
    // A regular file's reads wait for its bytes, as they should.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        throw EFileFailure(TFileStep::Open, errno, path);
    // A file larger than the memory left is refused before a byte of it is read.
    if (st.st_size > 0) {
        const std::optional<std::uint64_t> room = AvailableMemory();
        if (room && static_cast<std::uint64_t>(st.st_size) > *room)
            TooBigToRead(path, static_cast<std::uint64_t>(st.st_size), room);
    }

    // The file as it stood when it was opened: it is read up to the size it had then, never
    // chasing its end, so that a file appended to as fast as it is read (a log being written)
    // still gives an end, and what is read is a prefix of the file whatever comes after. Where
    // the size says nothing (0: empty, or made up as it is read, as under /proc) the file is
    // read to its end; one that reports a size once bytes have come is read up to that size.
    // A file cut short while it is read gives what was there up to the cut, and nothing past
    // it: a read that overlaps the cut may hand out zeros in place of the bytes cut off, up to
    // the old end.
    constexpr std::size_t kUnknown = std::numeric_limits<std::size_t>::max();
    std::size_t limit = st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : kUnknown;
    std::string data;
    std::size_t size = 0;
    try {
        data.resize(limit != kUnknown ? limit : 64 * 1024);
        while (size < limit) {
            if (size == data.size()) data.resize(std::min(limit, data.size() * 2));
            const ssize_t got = ::read(fd, data.data() + size, std::min(limit, data.size()) - size);
            if (got < 0) {
                if (errno == EINTR) continue;
                throw EFileFailure(TFileStep::Read, errno, path);
            }
            if (got == 0) break;
            size += static_cast<std::size_t>(got);
            if (limit == kUnknown && ::fstat(fd, &st) == 0 && st.st_size > 0)
                limit = std::max(size, static_cast<std::size_t>(st.st_size));
        }
    } catch (const std::bad_alloc&) {
        TooBigToRead(path, std::max<std::uint64_t>(size, data.size()), AvailableMemory());
    }
    if (limit != kUnknown && ::fstat(fd, &st) == 0 && static_cast<std::size_t>(st.st_size) < size)
        size = static_cast<std::size_t>(st.st_size);
    data.resize(size);
    return data;
}

namespace {

// As many links as the kernel follows in one path before it gives up.
constexpr int kMaxLinks = 40;
// Random names tried for the temporary file before giving up on the folder.
constexpr int kTemporaryAttempts = 100;

// Where symbolic link `name` points, as a path usable from here; false when it is none.
bool ReadLink(const std::string& name, std::string& target) {
    std::string buffer(256, '\0');
    for (;;) {
        const ssize_t got = ::readlink(name.c_str(), buffer.data(), buffer.size());
        if (got < 0) return false;
        if (static_cast<std::size_t>(got) < buffer.size()) {
            buffer.resize(static_cast<std::size_t>(got));
            break;
        }
        buffer.resize(buffer.size() * 2);
    }
    if (buffer.empty()) return false;
    // A relative target is taken from the link's folder.
    const std::size_t slash = name.rfind('/');
    if (buffer.front() != '/' && slash != std::string::npos) buffer.insert(0, name, 0, slash + 1);
    target = std::move(buffer);
    return true;
}

// The file a write to `name` is meant for: symbolic links followed to the end of their chain,
// the last one also where it names no file yet. False for a chain that never ends.
bool FollowLinks(std::string& name) {
    for (int hops = 0; hops <= kMaxLinks; ++hops) {
        struct stat st {};
        if (::lstat(name.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
        if (!ReadLink(name, name)) return true; // no longer a link: taken as it is now
    }
    return false;
}

std::string RandomSuffix() {
    static constexpr char kAlphabet[] = "0123456789abcdef";
    thread_local std::mt19937_64 random{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kAlphabet - 2);
    std::string suffix(kTemporaryRandom, ' ');
    for (char& c : suffix) c = kAlphabet[pick(random)];
    return suffix;
}

// ".orvelin-<16 random hexadecimal digits>-<target>", the target's name cut to fit a name's
// length.
std::string TemporaryName(const std::string& target) {
    std::string name(kTemporaryPrefix);
    name += RandomSuffix() + "-";
    name += target.substr(0, NAME_MAX > name.size() ? NAME_MAX - name.size() : 0);
    return name;
}

// Creates a file of a name nobody has in folder `dir`: the target's name with a random
// suffix, or a short name of its own where that would be too long. O_EXCL never opens what
// is there already, a symbolic link included. Returns the descriptor, or -1 with errno.
int CreateTemporary(int dir, const std::string& target, mode_t mode, std::string& name) {
    const std::vector<std::string>& taken = FileFaults().temporaryNames;
    const std::size_t attempts = taken.size() + kTemporaryAttempts;
    for (std::size_t i = 0; i < attempts; ++i) {
        name = i < taken.size() ? taken[i] : TemporaryName(target);
        const int fd =
            ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode);
        if (fd >= 0) return fd;
        if (errno != EEXIST) break;
    }
    const int error = errno;
    name.clear();
    errno = error;
    return -1;
}

// Gives the unnamed temporary file fd a name in folder `dir` that nobody has: tried as
// CreateTemporary tries its names. Returns false with errno.
bool LinkTemporary(int fd, int dir, const std::string& target, std::string& name) {
    const std::vector<std::string>& taken = FileFaults().temporaryNames;
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    const std::size_t attempts = taken.size() + kTemporaryAttempts;
    for (std::size_t i = 0; i < attempts; ++i) {
        name = i < taken.size() ? taken[i] : TemporaryName(target);
        // AT_EMPTY_PATH needs a privilege; the descriptor's name under /proc does not.
        if (::linkat(fd, "", dir, name.c_str(), AT_EMPTY_PATH) == 0 ||
            (errno != EEXIST &&
             ::linkat(AT_FDCWD, self.c_str(), dir, name.c_str(), AT_SYMLINK_FOLLOW) == 0))
            return true;
        if (errno != EEXIST) break;
    }
    const int error = errno;
    name.clear();
    errno = error;
    return false;
}

// Writes all n bytes at offset `at`; false with errno.
bool PwriteAll(int fd, const char* p, std::size_t n, off_t at) {
    while (n > 0) {
        const ssize_t done = ::pwrite(fd, p, n, at);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) {
            if (done == 0) errno = ENOSPC;
            return false;
        }
        p += done;
        n -= static_cast<std::size_t>(done);
        at += done;
    }
    return true;
}

// Syncs a folder, so that a rename in it reaches the disk; false with errno.
bool SyncFolder(const std::string& path) {
    const int folder = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return false;
    const bool synced = ::fsync(folder) == 0;
    const int error = errno;
    ::close(folder);
    errno = error;
    return synced;
}

// A file in `folder` without a name, or else one whose name is gone at once: for bytes that
// are nobody else's business and must not outlive the process. -1 with errno.
int AnonymousFile(const std::string& folder) {
    int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    std::string name = folder + "/.orvelin-spool-XXXXXX";
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0) ::unlink(name.c_str());
    return fd;
}

// True when the folder is append-only or immutable, so that nothing in it may be renamed or
// removed even where a file may be created.
bool FolderLocked(int dir) {
    long flags = 0;
    // The folder's flags take a descriptor opened for reading, which dir may already be.
    if (::ioctl(dir, FS_IOC_GETFLAGS, &flags) != 0) {
        const TFileDescriptor readable(::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (readable.Get() < 0 || ::ioctl(readable.Get(), FS_IOC_GETFLAGS, &flags) != 0)
            return false;
    }
    return (flags & (FS_APPEND_FL | FS_IMMUTABLE_FL)) != 0;
}

// The folder, opened for reading where it may be (its flags and its sync need that), else
// only as a place.
int OpenFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return fd >= 0 ? fd : ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

// Copies the extended attributes of the file at `path` (itself, never what a link there names)
// to fd; false when one of them cannot be set on it (or they cannot be read).
bool CopyAttributes(const std::string& path, int fd) {
    ssize_t size = ::llistxattr(path.c_str(), nullptr, 0);
    if (size < 0) return errno == ENOTSUP; // a file system without them has none to keep
    if (size == 0) return true;
    std::string names(static_cast<std::size_t>(size), '\0');
    size = ::llistxattr(path.c_str(), names.data(), names.size());
    if (size < 0) return false;
    names.resize(static_cast<std::size_t>(size));
    std::string value;
    for (std::size_t at = 0; at < names.size();) {
        const char* attribute = names.c_str() + at;
        at += std::strlen(attribute) + 1;
        // The mark of an overwrite that a crash cut short belongs to that file, not to the
        // one that replaces it.
        if (std::string_view(attribute) == detail::kMarkAttribute) continue;
        const ssize_t length = ::lgetxattr(path.c_str(), attribute, nullptr, 0);
        if (length < 0) return false;
        value.resize(static_cast<std::size_t>(length));
        if (::lgetxattr(path.c_str(), attribute, value.data(), value.size()) != length)
            return false;
        // A security label the system gives new files itself (SELinux's) is the system's
        // business: a user may not set it, and that keeps no file from being replaced.
        if (::fsetxattr(fd, attribute, value.data(), value.size(), 0) != 0 &&
            !std::string_view(attribute).starts_with("security."))
            return false;
    }
    return true;
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// The permission bits of `from` for a file that is `mine`: the set-user-ID and sticky bits only
// with from's owner, set-group-ID only with its owner and group.
mode_t KeptMode(const struct stat& from, const struct stat& mine) {
    auto mode = static_cast<mode_t>(from.st_mode & 07777);
    if (mine.st_uid != from.st_uid) mode &= static_cast<mode_t>(~(S_ISUID | S_ISGID | S_ISVTX));
    if (mine.st_gid != from.st_gid) mode &= static_cast<mode_t>(~S_ISGID);
    return mode;
}

const char* NeedText(TOverwriteNeed need) {
    switch (need) {
    case TOverwriteNeed::FolderTakesNoFile:
        return "the folder allows no temporary file";
    case TOverwriteNeed::SeveralNames:
        return "the file has other names (hard links)";
    case TOverwriteNeed::OwnerNotKept:
        return "a new file could not be given the file's owner";
    case TOverwriteNeed::AttributesNotKept:
        return "a new file could not be given the file's extended attributes";
    case TOverwriteNeed::None:
        break;
    }
    return "";
}

} // namespace

namespace detail {

// Copies the first `length` bytes of one file over the start of another; `limit` (or -1)
// makes the copy fail with ENOSPC once it would pass that many bytes, for the tests. False with
// errno.
bool CopyStart(int from, int to, long long length, long long limit, long long fromAt,
               long long toAt) {
    std::string buffer(std::size_t{1} << 20, '\0');
    for (long long at = 0; at < length;) {
        const auto n = static_cast<std::size_t>(
            std::min<long long>(length - at, static_cast<long long>(buffer.size())));
        if (!PreadAll(from, buffer.data(), n, static_cast<off_t>(fromAt + at))) return false;
        if (limit >= 0 && at + static_cast<long long>(n) > limit) {
            PwriteAll(to, buffer.data(), static_cast<std::size_t>(limit - at),
                      static_cast<off_t>(toAt + at));
            errno = ENOSPC;
            return false;
        }
        if (!PwriteAll(to, buffer.data(), n, static_cast<off_t>(toAt + at))) return false;
        at += static_cast<long long>(n);
    }
    return true;
}

// Where an overwrite gathers the new bytes and keeps a copy of the old ones: the user's cache
// folder, else the temporary folder. Made (private) if need be.
std::string SpoolFolder() {
    if (!FileFaults().spoolFolder.empty()) return FileFaults().spoolFolder;
    std::string base;
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache != nullptr && *cache == '/')
        base = cache;
    else if (const char* home = std::getenv("HOME"); home != nullptr && *home == '/')
        base = std::string(home) + "/.cache";
    if (!base.empty()) {
        ::mkdir(base.c_str(), 0700);
        const std::string folder = base + "/orvelin";
        if ((::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST) &&
            ::access(folder.c_str(), W_OK | X_OK) == 0)
            return folder;
    }
    const char* tmp = std::getenv("TMPDIR");
    return tmp != nullptr && *tmp == '/' ? tmp : "/tmp";
}

} // namespace detail

using detail::CopyStart;
using detail::SpoolFolder;

TSafeFileWriter::TSafeFileWriter(std::string path, TWriteRules rules)
    : path_(std::move(path)), rules_(rules) {
    if (rules_.folder >= 0) {
        // A name in a folder the caller holds: never a link, nor a path to look up again.
        dir_ = ::fcntl(rules_.folder, F_DUPFD_CLOEXEC, 0);
        if (dir_ < 0) throw EFileFailure(TFileStep::Create, errno, path_);
        name_ = path_;
        folder_ = "/proc/self/fd/" + std::to_string(dir_);
    } else {
        std::string name = path_;
        if (rules_.followLinks) {
            if (!FollowLinks(name)) throw EFileFailure(TFileStep::Create, ELOOP, path_);
        } else if (struct stat st{}; ::lstat(name.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
            throw EFileFailure(TFileStep::Create, ELOOP, path_);
        }
        const std::size_t slash = name.rfind('/');
        folder_ = slash == std::string::npos ? "." : slash == 0 ? "/" : name.substr(0, slash);
        name_ = slash == std::string::npos ? name : name.substr(slash + 1);
    }
    if (name_.empty() || name_.find('/') != std::string::npos) Fail(TFileStep::Create, EISDIR);

    try {
        // Everything after this goes through the folder's descriptor: the temporary file is
        // removed from, and renamed within, the folder it was made in whatever its name is now.
        if (dir_ < 0) dir_ = OpenFolder(folder_);
        if (dir_ < 0) Fail(TFileStep::Create, errno);
        // The file itself where links are not followed: one there is refused, and everything
        // decided below is decided about the file that is replaced.
        exists_ = ::fstatat(dir_, name_.c_str(), &old_, LinkFlag()) == 0;
        if (!exists_ && errno != ENOENT) Fail(TFileStep::Create, errno);
        if (exists_ && S_ISLNK(old_.st_mode)) Fail(TFileStep::Create, ELOOP);
        // A folder is never replaced, nor a file the user may not write.
        if (exists_ && S_ISDIR(old_.st_mode)) Fail(TFileStep::Create, EISDIR);
        if (exists_ && ::faccessat(dir_, name_.c_str(), W_OK, LinkFlag()) != 0)
            Fail(TFileStep::Create, errno);

        if (exists_ && old_.st_nlink > 1)
            need_ = TOverwriteNeed::SeveralNames;
        else if (FolderLocked(dir_))
            need_ = TOverwriteNeed::FolderTakesNoFile;
        else if (!MakeTemporary())
            need_ = TOverwriteNeed::FolderTakesNoFile;
        else if (exists_)
            need_ = KeepOwnerAndAttributes();
        if (need_ == TOverwriteNeed::None) return;

        DropTemporary(); // one made before the need showed
        if (!exists_) Fail(TFileStep::Create, EACCES, NeedText(need_));
        if (!rules_.overwriteAllowed) Fail(TFileStep::Create, 0, NeedText(need_));
        StartOverwrite();
    } catch (...) {
        Discard();
        throw;
    }
}

int TSafeFileWriter::LinkFlag() const {
    return rules_.folder >= 0 || !rules_.followLinks ? AT_SYMLINK_NOFOLLOW : 0;
}

bool TSafeFileWriter::MakeTemporary() {
    // A new file gets 0666 less the umask (or the folder's default ACL) from the kernel; the
    // copy of an existing one is private until Commit() gives it that file's bits.
    const mode_t mode = exists_ ? 0600 : 0666;
    // Held until the writer is done: a later run leaves a locked temporary file alone.
    const auto lock = [this] { detail::TakeWriterLock(fd_); };
    if (!FileFaults().noUnnamedTemporary) {
        fd_ = ::openat(dir_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
        if (fd_ >= 0) {
            unnamed_ = true;
            lock();
            return true;
        }
        if (errno == EACCES || errno == EPERM || errno == EROFS) return false;
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT)
            Fail(TFileStep::Create, errno);
    }
    fd_ = CreateTemporary(dir_, name_, mode, temporary_);
    if (fd_ >= 0) {
        lock();
        return true;
    }
    if (errno == EACCES || errno == EPERM || errno == EROFS) return false;
    Fail(TFileStep::Create, errno);
}

TOverwriteNeed TSafeFileWriter::KeepOwnerAndAttributes() {
    struct stat mine {};
    if (::fstat(fd_, &mine) != 0) Fail(TFileStep::Create, errno);
    if ((mine.st_uid != old_.st_uid || mine.st_gid != old_.st_gid) &&
        ::fchown(fd_, old_.st_uid, old_.st_gid) != 0)
        return TOverwriteNeed::OwnerNotKept;
    if (!CopyAttributes(folder_ + "/" + name_, fd_)) return TOverwriteNeed::AttributesNotKept;
    return TOverwriteNeed::None;
}

void TSafeFileWriter::StartOverwrite() {
    // Read and written: the old bytes are copied out before they are written over.
    target_ = ::openat(dir_, name_.c_str(),
                       O_RDWR | O_CLOEXEC | O_NOCTTY | (LinkFlag() != 0 ? O_NOFOLLOW : 0));
    if (target_ < 0) Fail(TFileStep::Create, errno, NeedText(need_));
    // The file looked at above, not one put under its name since.
    if (struct stat opened{}; ::fstat(target_, &opened) != 0 || opened.st_dev != old_.st_dev ||
                              opened.st_ino != old_.st_ino)
        Fail(TFileStep::Changed, 0, "changed while converting");
    const std::string spool = SpoolFolder();
    fd_ = AnonymousFile(spool);
    if (fd_ < 0)
        Fail(TFileStep::Create, errno,
             std::string(NeedText(need_)) + ", and no room for the new bytes could be had in " +
                 spool);
}

TSafeFileWriter::~TSafeFileWriter() {
    Discard();
}

void TSafeFileWriter::DropTemporary() noexcept {
    const int error = errno;
    if (fd_ >= 0) ::close(fd_);
    if (!temporary_.empty()) ::unlinkat(dir_, temporary_.c_str(), 0);
    fd_ = -1;
    temporary_.clear();
    unnamed_ = false;
    errno = error;
}

void TSafeFileWriter::Discard() noexcept {
    DropTemporary();
    const int error = errno;
    if (target_ >= 0) ::close(target_);
    if (dir_ >= 0) ::close(dir_);
    target_ = dir_ = -1;
    errno = error;
}

void TSafeFileWriter::Fail(TFileStep step, int error, std::string detail) {
    Discard();
    throw EFileFailure(step, error, path_, std::move(detail), need_);
}

// A failed write ends the writer: what it wrote is never committed.
void TSafeFileWriter::Write(std::string_view bytes) {
    if (fd_ < 0) Fail(TFileStep::Write, EBADF); // committed, or failed, already
    const TFileFaults& faults = FileFaults();
    const bool fault = faults.failWriteAfterBytes >= 0 &&
                       written_ + static_cast<long long>(bytes.size()) > faults.failWriteAfterBytes;
    // Write what fits, as a full disk would, then fail.
    if (fault)
        bytes = bytes.substr(
            0, static_cast<std::size_t>(std::max(0LL, faults.failWriteAfterBytes - written_)));
    if (!WriteAll(fd_, bytes))
        Fail(TFileStep::Write, errno,
             need_ != TOverwriteNeed::None ? "the file is as it was" : std::string());
    written_ += static_cast<long long>(bytes.size());
    if (fault) Fail(TFileStep::Write, ENOSPC);
#if defined(__linux__)
    // A file to be synced starts on its way to the disk while the rest is still being made, so
    // that the final sync waits for the last stretch only. Its errors are the final sync's.
    constexpr long long kWritebackStretch = 8LL << 20;
    if (rules_.durability == TDurability::Sync && need_ == TOverwriteNeed::None &&
        written_ - writtenBack_ >= kWritebackStretch) {
        ::sync_file_range(fd_, writtenBack_, written_ - writtenBack_, SYNC_FILE_RANGE_WRITE);
        writtenBack_ = written_;
    }
#endif
}

void TSafeFileWriter::Commit() {
    if (fd_ < 0) Fail(TFileStep::Replace, EBADF); // committed, or failed, already
    if (FileFaults().failCommit) Fail(TFileStep::Replace, EIO);
    if (FileFaults().beforeCommit) FileFaults().beforeCommit();
    // A link that took the file's place is refused here too; one put there after this is
    // replaced by the rename, never written through.
    struct stat now {};
    const bool there = ::fstatat(dir_, name_.c_str(), &now, LinkFlag()) == 0;
    if (there && S_ISLNK(now.st_mode)) Fail(TFileStep::Replace, ELOOP);
    if (rules_.unchangedSince != nullptr && (!there || !SameFile(now, *rules_.unchangedSince)))
        Fail(TFileStep::Changed, 0, "changed while converting");
    // A file overwritten in place is the one under the name too, not one that was there when
    // the writer began.
    if (struct stat held{};
        target_ >= 0 && rules_.unchangedSince != nullptr &&
        (::fstat(target_, &held) != 0 || !SameFile(held, *rules_.unchangedSince)))
        Fail(TFileStep::Changed, 0, "changed while converting");
    if (need_ == TOverwriteNeed::None)
        CommitReplace();
    else
        CommitOverwrite();
    Discard();
}

void TSafeFileWriter::CommitReplace() {
    const struct stat* bitsFrom = exists_ ? &old_ : rules_.modeFrom;
    if (bitsFrom != nullptr) {
        // Only now: a write by anyone but root clears the set-id bits. They go to the new file
        // only with the owner they were set for: a replaced file's it has (see
        // KeepOwnerAndAttributes), another file's it may not.
        struct stat mine {};
        if (::fstat(fd_, &mine) != 0) Fail(TFileStep::Replace, errno);
        const mode_t mode = KeptMode(*bitsFrom, mine);
        if (::fchmod(fd_, mode) != 0)
            ::fchmod(fd_, static_cast<mode_t>(mode & 0777)); // those bits may be refused
    }
    if (rules_.durability == TDurability::Sync && ::fdatasync(fd_) != 0)
        Fail(TFileStep::Replace, errno);
    if (unnamed_) {
        if (!LinkTemporary(fd_, dir_, name_, temporary_)) Fail(TFileStep::Replace, errno);
        unnamed_ = false;
    }
    // close() reports what the file system could not write back (NFS, quotas): checked too.
    if (::close(std::exchange(fd_, -1)) != 0) Fail(TFileStep::Replace, errno);
    if (::renameat(dir_, temporary_.c_str(), dir_, name_.c_str()) != 0)
        Fail(TFileStep::Replace, errno);
    temporary_.clear();
    if (rules_.durability == TDurability::Sync) {
        // The replace itself reaches the disk: the folder is synced too.
        if (::fsync(dir_) != 0) {
            const int folder = ::openat(dir_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (folder >= 0) {
                ::fsync(folder);
                ::close(folder);
            }
        }
    }
}

void TSafeFileWriter::CommitOverwrite() {
    using namespace detail;
    const std::string why = NeedText(need_);
    struct stat now {};
    if (::fstat(target_, &now) != 0) Fail(TFileStep::Write, errno, why + "; the file is as it was");
    const long long oldSize = now.st_size, newSize = written_;

    // 1. A copy of the old bytes outside the folder, on the disk before anything is written,
    // locked for as long as this writer is at work. Made under a name of its own and given its
    // final one only once it is whole and on the disk: a copy cut short by a crash is never
    // taken for the old bytes.
    const std::string spool = SpoolFolder();
    const std::string id = NewCopyId();
    const std::string stem = id + "-" + (name_.size() < 200 ? name_ : "file");
    const std::string partial = spool + "/" + std::string(kPartialPrefix) + stem;
    const std::string backup = spool + "/" + std::string(kCopyPrefix) + stem;
    const TFileDescriptor copyFile(
        ::open(partial.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    const int copy = copyFile.Get();
    if (copy < 0 || !TakeWriterLock(copy)) {
        const int error = errno;
        if (copy >= 0) ::unlink(partial.c_str());
        Fail(TFileStep::Write, error,
             why + ", and no copy of the old file could be made in " + spool +
                 "; the file is as it was");
    }
    // The file's path from the root, whatever the folder was called here, for a later run.
    std::string where(PATH_MAX, '\0');
    const ssize_t length =
        ::readlink(("/proc/self/fd/" + std::to_string(dir_)).c_str(), where.data(), where.size());
    where = length > 0 ? where.substr(0, static_cast<std::size_t>(length)) : folder_;
    const std::string header =
        CopyHeader(now, id, (where == "/" ? "" : where) + "/" + name_, StateOf(now, false));
    const auto headerSize = static_cast<long long>(header.size());
    if (!PwriteAll(copy, header.data(), header.size(), 0) ||
        !CopyStart(target_, copy, oldSize, -1, 0, headerSize) || ::fsync(copy) != 0 ||
        ::rename(partial.c_str(), backup.c_str()) != 0 || !SyncFolder(spool)) {
        const int error = errno;
        ::unlink(partial.c_str());
        ::unlink(backup.c_str());
        Fail(TFileStep::Write, error,
             why + ", and no copy of the old file could be made in " + spool +
                 "; the file is as it was");
    }
    // Another program that wrote the file while it was copied: the copy is not its old bytes.
    struct stat copied {};
    if (::fstat(target_, &copied) != 0 || !SameFile(now, copied)) {
        ::unlink(backup.c_str());
        Fail(TFileStep::Changed, 0, "changed while converting");
    }

    // 2. Room for the new bytes, so that a full disk fails before the file is touched. Where
    // the file system reserves nothing, its free space has to do.
    if (newSize > oldSize) {
        int error = ::fallocate(target_, FALLOC_FL_KEEP_SIZE, 0, newSize) == 0 ? 0 : errno;
        if (error == EOPNOTSUPP || error == ENOSYS) {
            struct statvfs fs {};
            error = ::fstatvfs(target_, &fs) == 0 && static_cast<long long>(fs.f_bavail) *
                                                             static_cast<long long>(fs.f_frsize) <
                                                         newSize - oldSize
                        ? ENOSPC
                        : 0;
        }
        if (error != 0) {
            ::unlink(backup.c_str());
            Fail(TFileStep::Write, error,
                 why + ", and there is no room for the new bytes; the file is as it was");
        }
    }

    // 3. The file is marked as the one this copy belongs to (where it takes the mark), and
    // after every step its size and change time go into the copy: a later run puts the copy
    // back only into this file as this writer left it.
    const bool marked = ::fsetxattr(target_, kMarkAttribute, id.data(), id.size(), 0) == 0;
    struct stat st {};
    const auto record = [&] {
        return ::fstat(target_, &st) == 0 && WriteCopyState(copy, header, StateOf(st, marked));
    };
    bool written = record() && ::fdatasync(copy) == 0;
    // Another writer that came in: the file is neither old nor new; it stays as it is, and the
    // copy stays for the user, never to be put back by itself.
    const auto changedMeanwhile = [&]() -> std::string {
        WriteCopyState(copy, header, PoisonedState());
        ::fdatasync(copy);
        ::fremovexattr(target_, kMarkAttribute);
        return why +
               ", so the file was written in place, and another program changed it while it "
               "was written; the file is left as it is, and its old bytes are kept in " +
               backup;
    };

    // 4. The new bytes over the old ones, a piece at a time, cut to their length and synced.
    // The file's size shows a write of anyone else's that changes it (an append).
    std::string buffer(std::size_t{1} << 20, '\0');
    const long long limit = FileFaults().failOverwriteAfterBytes;
    int error = 0;
    for (long long at = 0; written && at < newSize;) {
        const auto n = static_cast<std::size_t>(
            std::min<long long>(newSize - at, static_cast<long long>(buffer.size())));
        if (!PreadAll(fd_, buffer.data(), n, static_cast<off_t>(at))) {
            written = false;
            break;
        }
        const bool cut = limit >= 0 && at + static_cast<long long>(n) > limit;
        const std::size_t part = cut ? static_cast<std::size_t>(limit - at) : n;
        const bool ok = PwriteAll(target_, buffer.data(), part, static_cast<off_t>(at));
        if (cut) errno = ENOSPC;
        error = errno;
        const long long expected = std::max(oldSize, at + static_cast<long long>(part));
        if (FileFaults().duringOverwrite) FileFaults().duringOverwrite();
        if (!record()) {
            written = false;
            break;
        }
        if (st.st_size != expected) Fail(TFileStep::Changed, 0, changedMeanwhile());
        if (!ok || cut) {
            written = false;
            break;
        }
        at += static_cast<long long>(n);
    }
    if (written) {
        written = ::ftruncate(target_, newSize) == 0 && ::fdatasync(target_) == 0 && record();
        if (!written) error = errno;
    }
    if (written) {
        // Still the file written: its length, and its mark.
        if (st.st_size != newSize || (marked && !CarriesMark(target_, id)))
            Fail(TFileStep::Changed, 0, changedMeanwhile());
        // Done: the copy goes first, then the mark (a mark left by a crash between the two
        // names a copy that no longer is, and is dropped with the next overwrite).
        ::unlink(backup.c_str());
        SyncFolder(spool);
        if (marked) ::fremovexattr(target_, kMarkAttribute);
        return;
    }
    if (error == 0) error = errno;
    // 5. Failed part-way: the old bytes go back.
    const bool restored = !FileFaults().failRestore && PutBack(copy, headerSize, oldSize, target_);
    if (restored) {
        ::unlink(backup.c_str());
        if (marked) ::fremovexattr(target_, kMarkAttribute);
        Fail(TFileStep::Write, error,
             why + ", so the file was written in place; the old file was put back");
    }
    record(); // as this writer leaves it, for the run that puts the copy back
    ::fdatasync(copy);
    Fail(TFileStep::Write, error,
         why +
             ", so the file was written in place; the old file could not be put back: its "
             "copy is " +
             backup);
}

} // namespace orvelin
