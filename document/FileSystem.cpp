#include "document/FileSystem.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace orvelin {
namespace {

int At(int folder) {
    return folder == TFileSystem::kHere ? AT_FDCWD : folder;
}

// Writes all n bytes, at the descriptor's offset (at < 0) or at `at`; false with errno.
bool WriteFully(int fd, const char* p, std::size_t n, long long at) {
    while (n > 0) {
        const ssize_t done =
            at < 0 ? ::write(fd, p, n) : ::pwrite(fd, p, n, static_cast<off_t>(at));
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) {
            if (done == 0) errno = ENOSPC;
            return false;
        }
        p += done;
        n -= static_cast<std::size_t>(done);
        if (at >= 0) at += done;
    }
    return true;
}

class TPosixFileSystem final : public TFileSystem {
public:
    int Open(int folder, const std::string& name, int flags) override {
        return ::openat(At(folder), name.c_str(), flags & ~O_CREAT);
    }

    int CreateNew(int folder, const std::string& name, unsigned mode, bool readable) override {
        // O_EXCL never opens what is there already, a symbolic link included.
        return ::openat(At(folder), name.c_str(),
                        (readable ? O_RDWR : O_WRONLY) | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY |
                            O_NOFOLLOW,
                        static_cast<mode_t>(mode));
    }

    int CreateUnnamed(int folder, unsigned mode) override {
        return ::openat(At(folder), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, static_cast<mode_t>(mode));
    }

    bool Link(int fd, int folder, const std::string& name) override {
        // AT_EMPTY_PATH needs a privilege; the descriptor's name under /proc does not.
        if (::linkat(fd, "", At(folder), name.c_str(), AT_EMPTY_PATH) == 0) return true;
        if (errno == EEXIST) return false;
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        return ::linkat(AT_FDCWD, self.c_str(), At(folder), name.c_str(), AT_SYMLINK_FOLLOW) == 0;
    }

    bool Rename(int fromFolder, const std::string& from, int toFolder,
                const std::string& to) override {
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
        if (errno != EOPNOTSUPP && errno != ENOSYS) return false;
        struct stat st {};
        struct statvfs fs {};
        if (::fstat(fd, &st) != 0 || ::fstatvfs(fd, &fs) != 0) return true; // nothing to go by
        const long long free =
            static_cast<long long>(fs.f_bavail) * static_cast<long long>(fs.f_frsize);
        if (size - static_cast<long long>(st.st_size) <= free) return true;
        errno = ENOSPC;
        return false;
    }

    bool Truncate(int fd, long long size) override {
        return ::ftruncate(fd, static_cast<off_t>(size)) == 0;
    }

    bool Stat(int fd, struct stat& st) override { return ::fstat(fd, &st) == 0; }

    bool StatAt(int folder, const std::string& name, struct stat& st, bool followLinks) override {
        return ::fstatat(At(folder), name.c_str(), &st, followLinks ? 0 : AT_SYMLINK_NOFOLLOW) == 0;
    }

    bool SetOwner(int fd, unsigned owner, unsigned group) override {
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
        for (std::size_t at = 0; at < names.size();) {
            TAttribute attribute{names.c_str() + at, {}};
            at += attribute.name.size() + 1;
            const ssize_t length = ::lgetxattr(path.c_str(), attribute.name.c_str(), nullptr, 0);
            if (length < 0) return false;
            attribute.value.resize(static_cast<std::size_t>(length));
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

std::atomic<TFileSystem*>& InUse() {
    static std::atomic<TFileSystem*> inUse{&RealFileSystem()};
    return inUse;
}

} // namespace

TFileSystem& RealFileSystem() {
    static TPosixFileSystem real;
    return real;
}

TFileSystem& FileSystem() {
    return *InUse().load(std::memory_order_acquire);
}

TFileSystem* UseFileSystem(TFileSystem* fileSystem) {
    return InUse().exchange(fileSystem != nullptr ? fileSystem : &RealFileSystem(),
                            std::memory_order_acq_rel);
}

} // namespace orvelin
