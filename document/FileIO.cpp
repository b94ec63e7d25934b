#include "FileIO.h"

#include "FileErrors.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <limits>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace orvelin {

TFileFaults& FileFaults() {
    static TFileFaults faults;
    return faults;
}

std::string ReadWholeFile(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw EFOpenError(path);
    struct FdCloser {
        int fd;
        ~FdCloser() { ::close(fd); }
    } closer{fd};

    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) throw EFOpenError(path);

    // The file as it stood when it was opened: a regular file is read up to the size it had
    // then, never chasing its end, so that a file appended to as fast as it is read (a log
    // being written) still gives an end, and what is read is a prefix of the file whatever
    // comes after. Where the size says nothing (0: empty, or made up as it is read, as under
    // /proc; or not a regular file) the file is read to its end; a regular file that reports a
    // size once bytes have come is read up to that size. A file cut short while it is read
    // gives what was there up to the cut, and nothing past it: a read that overlaps the cut
    // may hand out zeros in place of the bytes cut off, up to the old end.
    const bool regular = S_ISREG(st.st_mode);
    constexpr std::size_t kUnknown = std::numeric_limits<std::size_t>::max();
    std::size_t limit = regular && st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : kUnknown;
    std::string data;
    std::size_t size = 0;
    data.resize(limit != kUnknown ? limit : 64 * 1024);
    while (size < limit) {
        if (size == data.size()) data.resize(std::min(limit, data.size() * 2));
        const ssize_t got = ::read(fd, data.data() + size, std::min(limit, data.size()) - size);
        if (got < 0) {
            if (errno == EINTR) continue;
            throw EReadError();
        }
        if (got == 0) break;
        size += static_cast<std::size_t>(got);
        if (limit == kUnknown && regular && ::fstat(fd, &st) == 0 && st.st_size > 0)
            limit = std::max(size, static_cast<std::size_t>(st.st_size));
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
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 random{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kAlphabet - 2);
    std::string suffix(6, ' ');
    for (char& c : suffix) c = kAlphabet[pick(random)];
    return suffix;
}

// Creates a file of a name nobody has in folder `dir`: the target's name with a random
// suffix, or a short name of its own where that would be too long. O_EXCL never opens what
// is there already, a symbolic link included. Returns the descriptor, or -1 with errno.
int CreateTemporary(int dir, const std::string& target, mode_t mode, std::string& name) {
    const std::string stem = target.size() + 7 <= NAME_MAX ? target + "." : ".orvelin-save.";
    const std::vector<std::string>& taken = FileFaults().temporaryNames;
    const std::size_t attempts = taken.size() + kTemporaryAttempts;
    for (std::size_t i = 0; i < attempts; ++i) {
        name = i < taken.size() ? taken[i] : stem + RandomSuffix();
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

} // namespace

TSafeFileWriter::TSafeFileWriter(const QString& path, TDurability durability)
    : durability_(durability) {
    std::string name = QFile::encodeName(path).toStdString();
    if (!FollowLinks(name)) throw EFCreateError(path);
    const std::size_t slash = name.rfind('/');
    const std::string folder = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : name.substr(0, slash);
    target_ = slash == std::string::npos ? name : name.substr(slash + 1);
    if (target_.empty()) throw EFCreateError(path);

    try {
        // Everything after this goes through the folder's descriptor: the temporary file is
        // removed from, and renamed within, the folder it was made in whatever its name is now.
        dir_ = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (dir_ < 0) throw EFCreateError(path);
        struct stat st {};
        const bool exists = ::fstatat(dir_, target_.c_str(), &st, 0) == 0;
        // A folder is never replaced, nor a file the user may not write.
        if (exists && (S_ISDIR(st.st_mode) || ::faccessat(dir_, target_.c_str(), W_OK, 0) != 0))
            throw EFCreateError(path);

        // A new file gets 0666 less the umask (or the folder's default ACL) from the kernel;
        // the copy of an existing one is private until Commit() gives it that file's bits.
        fd_ = CreateTemporary(dir_, target_, exists ? 0600 : 0666, temporary_);
        if (fd_ >= 0) {
            if (exists) mode_ = static_cast<int>(st.st_mode & 07777);
            return;
        }
        if (!exists || (errno != EACCES && errno != EPERM && errno != EROFS))
            throw EFCreateError(path);
        // The folder takes no new file, but the file itself may be written: it is rewritten in
        // place. Its old bytes go at this open, so this is the one case in which a failure can
        // leave the file part-written.
        fd_ = ::openat(dir_, target_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY);
        if (fd_ < 0) throw EFCreateError(path);
    } catch (...) {
        Discard();
        throw;
    }
}

TSafeFileWriter::~TSafeFileWriter() {
    Discard();
}

void TSafeFileWriter::Discard() noexcept {
    const int error = errno;
    if (fd_ >= 0) ::close(fd_);
    if (!temporary_.empty()) ::unlinkat(dir_, temporary_.c_str(), 0);
    if (dir_ >= 0) ::close(dir_);
    fd_ = dir_ = -1;
    temporary_.clear();
    errno = error;
}

void TSafeFileWriter::Fail(int error) {
    Discard();
    errno = error;
    throw EWriteError();
}

// A failed write ends the writer: what it wrote is never committed.
void TSafeFileWriter::Write(std::string_view bytes) {
    if (fd_ < 0) Fail(EBADF); // committed, or failed, already
    const TFileFaults& faults = FileFaults();
    const bool fault = faults.failWriteAfterBytes >= 0 &&
                       written_ + static_cast<long long>(bytes.size()) > faults.failWriteAfterBytes;
    // Write what fits, as a full disk would, then fail.
    if (fault)
        bytes = bytes.substr(
            0, static_cast<std::size_t>(std::max(0LL, faults.failWriteAfterBytes - written_)));
    if (!WriteAll(fd_, bytes)) Fail(errno);
    written_ += static_cast<long long>(bytes.size());
    if (fault) Fail(ENOSPC);
#if defined(__linux__)
    // A file to be synced starts on its way to the disk while the rest is still being made, so
    // that the final sync waits for the last stretch only. Its errors are the final sync's.
    constexpr long long kWritebackStretch = 8LL << 20;
    if (durability_ == TDurability::Sync && written_ - writtenBack_ >= kWritebackStretch) {
        ::sync_file_range(fd_, writtenBack_, written_ - writtenBack_, SYNC_FILE_RANGE_WRITE);
        writtenBack_ = written_;
    }
#endif
}

void TSafeFileWriter::Commit() {
    if (fd_ < 0) Fail(EBADF); // committed, or failed, already
    if (FileFaults().failCommit) Fail(EIO);
    // Only now: a write by anyone but root clears the set-id bits.
    if (mode_ >= 0 && ::fchmod(fd_, static_cast<mode_t>(mode_)) != 0)
        ::fchmod(fd_, static_cast<mode_t>(mode_ & 0777)); // those bits may be refused
    if (durability_ == TDurability::Sync && ::fdatasync(fd_) != 0) Fail(errno);
    // close() reports what the file system could not write back (NFS, quotas): checked too.
    if (::close(std::exchange(fd_, -1)) != 0) Fail(errno);
    if (!temporary_.empty()) {
        if (::renameat(dir_, temporary_.c_str(), dir_, target_.c_str()) != 0) Fail(errno);
        temporary_.clear();
    }
    Discard();
}

} // namespace orvelin
