#include "document/FileWriter.h"

#include "document/FileSystem.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <utility>

namespace orvelin {
namespace {

// As many links as the kernel follows in one path before it gives up.
constexpr int kMaxLinks = 40;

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
        if (!FileSystem().StatAt(TFileSystem::kHere, name, st, false) || !S_ISLNK(st.st_mode))
            return true;
        if (!ReadLink(name, name)) return true; // no longer a link: taken as it is now
    }
    return false;
}

// True when the folder is append-only or immutable, so that nothing in it may be renamed or
// removed even where a file may be created.
bool FolderLocked(int dir) {
    long flags = 0;
    // The folder's flags take a descriptor opened for reading, which dir may already be.
    if (::ioctl(dir, FS_IOC_GETFLAGS, &flags) != 0) {
        const TFileDescriptor readable(
            FileSystem().Open(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (readable.Get() < 0 || ::ioctl(readable.Get(), FS_IOC_GETFLAGS, &flags) != 0)
            return false;
    }
    return (flags & (FS_APPEND_FL | FS_IMMUTABLE_FL)) != 0;
}

// The folder, opened for reading where it may be (its flags and its sync need that), else
// only as a place.
int OpenFolder(const std::string& folder) {
    const int fd =
        FileSystem().Open(TFileSystem::kHere, folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return fd >= 0
               ? fd
               : FileSystem().Open(TFileSystem::kHere, folder, O_PATH | O_DIRECTORY | O_CLOEXEC);
}

} // namespace

void TWriteTarget::Fail(TFileStep step, int error, std::string detail, TOverwriteNeed need) const {
    throw EFileFailure(step, error, path, std::move(detail), need);
}

void FindTarget(TWriteTarget& target) {
    if (target.rules.folder >= 0) {
        // A name in a folder the caller holds: never a link, nor a path to look up again.
        target.folder = TFileDescriptor(::fcntl(target.rules.folder, F_DUPFD_CLOEXEC, 0));
        if (target.folder.Get() < 0) target.Fail(TFileStep::Create, errno);
        target.name = target.path;
        target.folderPath = "/proc/self/fd/" + std::to_string(target.folder.Get());
    } else {
        std::string name = target.path;
        if (target.rules.followLinks) {
            if (!FollowLinks(name)) target.Fail(TFileStep::Create, ELOOP);
        } else if (struct stat st{}; FileSystem().StatAt(TFileSystem::kHere, name, st, false) &&
                                     S_ISLNK(st.st_mode)) {
            target.Fail(TFileStep::Create, ELOOP);
        }
        const std::size_t slash = name.rfind('/');
        target.folderPath = slash == std::string::npos ? "."
                            : slash == 0               ? "/"
                                                       : name.substr(0, slash);
        target.name = slash == std::string::npos ? name : name.substr(slash + 1);
    }
    if (target.name.empty() || target.name.find('/') != std::string::npos)
        target.Fail(TFileStep::Create, EISDIR);

    // Everything after this goes through the folder's descriptor: the temporary file is
    // removed from, and renamed within, the folder it was made in whatever its name is now.
    if (target.folder.Get() < 0) target.folder = TFileDescriptor(OpenFolder(target.folderPath));
    if (target.folder.Get() < 0) target.Fail(TFileStep::Create, errno);
    // The file itself where links are not followed: one there is refused, and everything
    // decided later is decided about the file that is replaced.
    const int dir = target.folder.Get();
    target.exists = FileSystem().StatAt(dir, target.name, target.old, target.FollowsLinks());
    if (!target.exists && errno != ENOENT) target.Fail(TFileStep::Create, errno);
    if (target.exists && S_ISLNK(target.old.st_mode)) target.Fail(TFileStep::Create, ELOOP);
    // A folder is never replaced, nor a file the user may not write.
    if (target.exists && S_ISDIR(target.old.st_mode)) target.Fail(TFileStep::Create, EISDIR);
    if (target.exists && ::faccessat(dir, target.name.c_str(), W_OK,
                                     target.FollowsLinks() ? 0 : AT_SYMLINK_NOFOLLOW) != 0)
        target.Fail(TFileStep::Create, errno);
}

TOverwriteNeed NeedBeforeTemporary(const TWriteTarget& target) {
    if (target.exists && target.old.st_nlink > 1) return TOverwriteNeed::SeveralNames;
    if (FolderLocked(target.folder.Get())) return TOverwriteNeed::FolderTakesNoFile;
    return TOverwriteNeed::None;
}

void CheckUnchanged(const TWriteTarget& target, int held, TOverwriteNeed need) {
    // A link that took the file's place is refused here too; one put there after this is
    // replaced by the rename, never written through.
    struct stat now {};
    const bool there =
        FileSystem().StatAt(target.folder.Get(), target.name, now, target.FollowsLinks());
    if (there && S_ISLNK(now.st_mode)) target.Fail(TFileStep::Replace, ELOOP, {}, need);
    const struct stat* since = target.rules.unchangedSince;
    if (since == nullptr) return;
    if (!there || !SameFile(now, *since))
        target.Fail(TFileStep::Changed, 0, "changed while converting", need);
    // A file overwritten in place is the one under the name too, not one that was there when
    // the writer began.
    if (struct stat file{};
        held >= 0 && (!FileSystem().Stat(held, file) || !SameFile(file, *since)))
        target.Fail(TFileStep::Changed, 0, "changed while converting", need);
}

bool TakeWriterLock(int fd) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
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

} // namespace orvelin
