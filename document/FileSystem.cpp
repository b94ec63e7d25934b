/*
 * Answers the file layer's requests with Linux system calls, passing results back as a descriptor
 * or a bool and leaving the cause of a failure in errno. Calls that a test may need to fail sit
 * behind the virtual interface, whose single stateless object RealFileSystem hands out; the rest
 * are free functions beside it. Folder arguments are translated to the system's form first, and
 * status results are converted to the platform-neutral TFileStatus. Descriptors that are returned
 * belong to the caller, who must close them.
 */
#include "document/FileSystem.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace orvelin {
namespace {

int At(int folder) {
    return folder == TFileSystem::kHere ? AT_FDCWD : folder;
}

// kRead is 0 and so cannot be tested for: it is what remains when no other access bit is set.
// kPlace wins over the access bits. For example, kRead | kNonBlocking is 32, which gives O_RDONLY
// and O_NONBLOCK on top of the two flags set for every open.
int OpenFlags(unsigned flags) {
    int os = O_CLOEXEC | O_NOCTTY;
    if ((flags & TOpen::kPlace) != 0)
        os |= O_PATH;
    else if ((flags & TOpen::kReadWrite) != 0)
        os |= O_RDWR;
    else if ((flags & TOpen::kWrite) != 0)
        os |= O_WRONLY;
    else
        os |= O_RDONLY;
    if ((flags & TOpen::kNoFollow) != 0) os |= O_NOFOLLOW;
    if ((flags & TOpen::kFolder) != 0) os |= O_DIRECTORY;
    if ((flags & TOpen::kNonBlocking) != 0) os |= O_NONBLOCK;
    return os;
}

TFileKind KindOf(mode_t mode) {
    if (S_ISREG(mode)) return TFileKind::Regular;
    if (S_ISDIR(mode)) return TFileKind::Folder;
    if (S_ISLNK(mode)) return TFileKind::Link;
    if (S_ISFIFO(mode)) return TFileKind::Pipe;
    if (S_ISCHR(mode) || S_ISBLK(mode)) return TFileKind::Device;
    if (S_ISSOCK(mode)) return TFileKind::Socket;
    return TFileKind::Other;
}

TFileStatus StatusOf(const struct stat& st) {
    TFileStatus status;
    status.device = static_cast<std::uint64_t>(st.st_dev);
    status.identity = static_cast<std::uint64_t>(st.st_ino);
    status.links = static_cast<std::uint64_t>(st.st_nlink);
    status.size = static_cast<long long>(st.st_size);
    status.kind = KindOf(st.st_mode);
    // The mask drops the file type, which KindOf has already taken from the same field: 0100644
    // becomes 0644.
    status.mode = static_cast<unsigned>(st.st_mode & 07777);
    status.owner = st.st_uid;
    status.group = st.st_gid;
    // The nanoseconds matter because TFileTime compares both fields; with seconds alone, two
    // writes within one second would look the same.
    status.modified = {static_cast<long long>(st.st_mtim.tv_sec),
                       static_cast<long long>(st.st_mtim.tv_nsec)};
    status.changed = {static_cast<long long>(st.st_ctim.tv_sec),
                      static_cast<long long>(st.st_ctim.tv_nsec)};
    return status;
}

// Writes all n bytes, at the descriptor's offset (at < 0) or at `at`; false with errno.
bool WriteFully(int fd, const char* p, std::size_t n, long long at) {
    while (n > 0) {
        const ssize_t done =
            at < 0 ? ::write(fd, p, n) : ::pwrite(fd, p, n, static_cast<off_t>(at));
        // An interrupted call has written nothing, so the same bytes are tried again from the same
        // place.
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) {
            // A count of 0 sets no errno and would loop forever if retried, so it is turned into a
            // failure with a cause.
            if (done == 0) errno = ENOSPC;
            return false;
        }
        p += done;
        n -= static_cast<std::size_t>(done);
        // pwrite leaves the descriptor's offset alone, so the position is advanced by hand: of 10
        // bytes at 100, a call that takes 4 leaves 6 to write at 104. With write the kernel moves
        // the offset itself.
        if (at >= 0) at += done;
    }
    return true;
}

class TPosixFileSystem final : public TFileSystem {
public:
    int Open(int folder, const std::string& name, unsigned flags) override {
        return ::openat(At(folder), name.c_str(), OpenFlags(flags));
    }

    int CreateNew(int folder, const std::string& name, unsigned mode, bool readable) override {
        // O_EXCL never opens what is there already, a symbolic link included.
        return ::openat(At(folder), name.c_str(),
                        (readable ? O_RDWR : O_WRONLY) | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY |
                            O_NOFOLLOW,
                        static_cast<mode_t>(mode));
    }

    int CreateUnnamed(int folder, unsigned mode) override {
        // O_EXCL is left out on purpose: together with O_TMPFILE it would forbid giving the file a
        // name later, which Link has to do.
        return ::openat(At(folder), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, static_cast<mode_t>(mode));
    }

    bool Link(int fd, int folder, const std::string& name) override {
        // AT_EMPTY_PATH needs a privilege; the descriptor's name under /proc does not.
        if (::linkat(fd, "", At(folder), name.c_str(), AT_EMPTY_PATH) == 0) return true;
        // The name is taken, so the second way would fail too; returning here keeps EEXIST for the
        // caller.
        if (errno == EEXIST) return false;
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        // The entry under /proc is itself a symbolic link, so it must be followed to reach the
        // open file.
        return ::linkat(AT_FDCWD, self.c_str(), At(folder), name.c_str(), AT_SYMLINK_FOLLOW) == 0;
    }

    bool Rename(int fromFolder, const std::string& from, int toFolder,
                const std::string& to) override {
        // An existing file under the new name is replaced in one step; both folders must be on the
        // same file system, or this fails with EXDEV.
        return ::renameat(At(fromFolder), from.c_str(), At(toFolder), to.c_str()) == 0;
    }

    bool Remove(int folder, const std::string& name) override {
        return ::unlinkat(At(folder), name.c_str(), 0) == 0;
    }

    bool Write(int fd, std::string_view bytes) override {
        return WriteFully(fd, bytes.data(), bytes.size(), -1);
    }

    bool WriteAt(int fd, std::string_view bytes, long long at) override {
        return WriteFully(fd, bytes.data(), bytes.size(), at);
    }

    bool Sync(int fd, TSync what) override {
        switch (what) {
        case TSync::Data:
            return ::fdatasync(fd) == 0;
        case TSync::All:
            return ::fsync(fd) == 0;
        case TSync::FileSystem:
            // Also reports the write-back errors met since fd was opened (Linux 5.8 on).
            return ::syncfs(fd) == 0;
        }
        return false;
    }

    bool Reserve(int fd, long long size) override {
        if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) == 0) return true;
        // Only a file system that cannot reserve falls through to the estimate below; any other
        // error, such as ENOSPC, is the answer.
        if (errno != EOPNOTSUPP && errno != ENOSYS) return false;
        struct stat st {};
        struct statvfs fs {};
        if (::fstat(fd, &st) != 0 || ::fstatvfs(fd, &fs) != 0) return true; // nothing to go by
        const long long free =
            static_cast<long long>(fs.f_bavail) * static_cast<long long>(fs.f_frsize);
        // Only growth needs new room: going from 300 bytes to 500 asks for 200, and a smaller size
        // passes at once. This checks the free space but holds none of it.
        if (size - static_cast<long long>(st.st_size) <= free) return true;
        errno = ENOSPC;
        return false;
    }

    bool Truncate(int fd, long long size) override {
        return ::ftruncate(fd, static_cast<off_t>(size)) == 0;
    }

    bool Stat(int fd, TFileStatus& status) override {
        struct stat st {};
        if (::fstat(fd, &st) != 0) return false;
        // Assigned only on success, so a failed call leaves the caller's status as it was.
        status = StatusOf(st);
        return true;
    }

    bool StatAt(int folder, const std::string& name, TFileStatus& status,
                bool followLinks) override {
        struct stat st {};
        if (::fstatat(At(folder), name.c_str(), &st, followLinks ? 0 : AT_SYMLINK_NOFOLLOW) != 0)
            return false;
        status = StatusOf(st);
        return true;
    }

    bool SetOwner(int fd, unsigned owner, unsigned group) override {
        // Changing the owner can clear the set-user-ID and set-group-ID bits, so a caller that
        // sets both must call SetMode afterwards.
        return ::fchown(fd, owner, group) == 0;
    }

    bool SetMode(int fd, unsigned mode) override {
        return ::fchmod(fd, static_cast<mode_t>(mode)) == 0;
    }

    bool Attributes(const std::string& path, std::vector<TAttribute>& attributes) override {
        attributes.clear();
        ssize_t size = ::llistxattr(path.c_str(), nullptr, 0);
        if (size < 0) return errno == ENOTSUP; // a file system without them has none
        std::string names(static_cast<std::size_t>(size), '\0');
        size = ::llistxattr(path.c_str(), names.data(), names.size());
        if (size < 0) return false;
        names.resize(static_cast<std::size_t>(size));
        // The names lie end to end, each closed by a zero byte: "user.a" and "user.bc" take 7 and
        // 8 bytes, so `at` goes 0, 7, 15 and stops.
        for (std::size_t at = 0; at < names.size();) {
            TAttribute attribute{names.c_str() + at, {}};
            at += attribute.name.size() + 1;
            const ssize_t length = ::lgetxattr(path.c_str(), attribute.name.c_str(), nullptr, 0);
            if (length < 0) return false;
            attribute.value.resize(static_cast<std::size_t>(length));
            // A value whose length changed since it was measured fails the whole call, so a cut or
            // padded value is never listed.
            if (::lgetxattr(path.c_str(), attribute.name.c_str(), attribute.value.data(),
                            attribute.value.size()) != length)
                return false;
            attributes.push_back(std::move(attribute));
        }
        return true;
    }

    bool Attribute(int fd, const std::string& name, std::string& value) override {
        const ssize_t length = ::fgetxattr(fd, name.c_str(), nullptr, 0);
        if (length < 0) return false;
        value.resize(static_cast<std::size_t>(length));
        const ssize_t got = ::fgetxattr(fd, name.c_str(), value.data(), value.size());
        if (got < 0) return false;
        // The value may have shrunk between the two calls; what was not filled is cut off.
        value.resize(static_cast<std::size_t>(got));
        return true;
    }

    bool SetAttribute(int fd, const std::string& name, std::string_view value) override {
        return ::fsetxattr(fd, name.c_str(), value.data(), value.size(), 0) == 0;
    }

    bool RemoveAttribute(int fd, const std::string& name) override {
        return ::fremovexattr(fd, name.c_str()) == 0;
    }
};

} // namespace

TFileSystem& RealFileSystem() {
    // Built on the first call and kept until the program ends, so the reference may be held.
    static TPosixFileSystem real;
    return real;
}

long long ReadBytes(int fd, char* to, std::size_t room) {
    return ::read(fd, to, room);
}

long long ReadBytesAt(int fd, char* to, std::size_t room, long long at) {
    return ::pread(fd, to, room, static_cast<off_t>(at));
}

bool SetBlocking(int fd) {
    // The current flags are read first so that clearing O_NONBLOCK keeps the others. They belong
    // to the open file, so duplicates of the descriptor change with it.
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

int DuplicateDescriptor(int fd) {
    // The duplicate shares the offset and any lock from TakeLock, which lasts until the last such
    // descriptor is closed. Unlike plain dup(), this sets close-on-exec.
    return ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
}

bool TakeLock(int fd, bool exclusive) {
    // An open-file-description lock, which other PID namespaces and NFS clients see too.
    struct flock lock {};
    lock.l_type = exclusive ? F_WRLCK : F_RDLCK;
    // Start and length stay 0 from the initialization, which covers the whole file however far it
    // grows.
    lock.l_whence = SEEK_SET;
    return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

bool ReadLink(const std::string& name, std::string& target) {
    std::string buffer(256, '\0');
    for (;;) {
        const ssize_t got = ::readlink(name.c_str(), buffer.data(), buffer.size());
        if (got < 0) return false;
        // readlink cuts a long target without saying so, so a full buffer counts as too small: a
        // target of exactly 256 bytes is read again with 512.
        if (static_cast<std::size_t>(got) < buffer.size()) {
            buffer.resize(static_cast<std::size_t>(got));
            break;
        }
        buffer.resize(buffer.size() * 2);
    }
    if (buffer.empty()) return false;
    // A relative target is taken from the link's folder.
    const std::size_t slash = name.rfind('/');
    // For example, link "docs/a" with target "b" gives "docs/b"; a link named without a slash
    // keeps its target as read.
    if (buffer.front() != '/' && slash != std::string::npos) buffer.insert(0, name, 0, slash + 1);
    target = std::move(buffer);
    return true;
}

bool MayWrite(int folder, const std::string& name, bool followLinks) {
    return ::faccessat(At(folder), name.c_str(), W_OK, followLinks ? 0 : AT_SYMLINK_NOFOLLOW) == 0;
}

bool FolderLocked(int folder, bool& locked) {
    long flags = 0;
    // A failure means the flags are unknown, not that the folder is unlocked; `locked` is then
    // left untouched.
    if (::ioctl(folder, FS_IOC_GETFLAGS, &flags) != 0) return false;
    locked = (flags & (FS_APPEND_FL | FS_IMMUTABLE_FL)) != 0;
    return true;
}

std::string HeldFolderPath(int folder) {
    // Follows the folder even when it is renamed, but only while this process keeps the descriptor
    // open. It needs a real descriptor: kHere would give "/proc/self/fd/-100", which names
    // nothing.
    return "/proc/self/fd/" + std::to_string(folder);
}

std::string FolderPathFromRoot(int folder, const std::string& fallback) {
    std::string where(PATH_MAX, '\0');
    const ssize_t length = ::readlink(HeldFolderPath(folder).c_str(), where.data(), where.size());
    return length > 0 ? where.substr(0, static_cast<std::size_t>(length)) : fallback;
}

bool MakeFolder(int folder, const std::string& name, unsigned mode) {
    return ::mkdirat(At(folder), name.c_str(), static_cast<mode_t>(mode)) == 0;
}

bool ListFolder(int folder, std::vector<std::string>& names) {
    names.clear();
    // A fresh descriptor is opened because the listing takes it over and closes it, and because
    // one opened with kPlace cannot be read; the caller's stays open with its offset unmoved.
    const int listed = ::openat(At(folder), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listed < 0) return false;
    DIR* listing = ::fdopendir(listed);
    if (listing == nullptr) {
        ::close(listed);
        return false;
    }
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    ::closedir(listing);
    return true;
}

unsigned CurrentUser() {
    return ::geteuid();
}

bool ActsAsRoot() {
    return ::geteuid() == 0;
}

std::string UserCacheFolder() {
    std::string base;
    // Only absolute paths are accepted, so the result never depends on the working folder. With no
    // XDG_CACHE_HOME and HOME as "/home/u", the base is "/home/u/.cache".
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache != nullptr && *cache == '/')
        base = cache;
    else if (const char* home = std::getenv("HOME"); home != nullptr && *home == '/')
        base = std::string(home) + "/.cache";
    if (!base.empty()) {
        ::mkdir(base.c_str(), 0700);
        std::string folder = base + "/orvelin";
        // The result of making the base is not looked at: if it could not be made, this mkdir
        // fails as well and the temporary folder is used. A folder that exists already will do,
        // provided files can be made in it.
        if ((::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST) &&
            ::access(folder.c_str(), W_OK | X_OK) == 0)
            return folder;
    }
    const char* tmp = std::getenv("TMPDIR");
    return tmp != nullptr && *tmp == '/' ? tmp : "/tmp";
}

bool SyncsWholeFileSystem() {
    return true;
}

void SyncEverything() {
    ::sync();
}

} // namespace orvelin
