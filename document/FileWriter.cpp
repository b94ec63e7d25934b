#include "document/FileWriter.h"

#include "document/FileSystem.h"

#include <cerrno>
#include <utility>

namespace orvelin {
namespace {

// As many links as the kernel follows in one path before it gives up.
constexpr int kMaxLinks = 40;

// The file a write to `name` is meant for: symbolic links followed to the end of their chain,
// the last one also where it names no file yet. False for a chain that never ends.
bool FollowLinks(std::string& name) {
    for (int hops = 0; hops <= kMaxLinks; ++hops) {
        TFileStatus st;
        if (!FileSystem().StatAt(TFileSystem::kHere, name, st, false) || !st.Is(TFileKind::Link))
            return true;
        if (!ReadLink(name, name)) return true; // no longer a link: taken as it is now
    }
    return false;
}

// True when the folder is append-only or immutable, so that nothing in it may be renamed or
// removed even where a file may be created.
bool FolderLocked(int dir) {
    bool locked = false;
    // The folder's flags take a descriptor opened for reading, which dir may already be.
    if (orvelin::FolderLocked(dir, locked)) return locked;
    const TFileDescriptor readable(FileSystem().Open(dir, ".", TOpen::kRead | TOpen::kFolder));
    return readable.Get() >= 0 && orvelin::FolderLocked(readable.Get(), locked) && locked;
}

// The folder, opened for reading where it may be (its flags and its sync need that), else
// only as a place.
int OpenFolder(const std::string& folder) {
    const int fd = FileSystem().Open(TFileSystem::kHere, folder, TOpen::kRead | TOpen::kFolder);
    return fd >= 0 ? fd
                   : FileSystem().Open(TFileSystem::kHere, folder, TOpen::kPlace | TOpen::kFolder);
}

} // namespace

void TWriteTarget::Fail(TFileStep step, int error, std::string detail, TOverwriteNeed need) const {
    throw EFileFailure(step, error, path, std::move(detail), need);
}

void FindTarget(TWriteTarget& target) {
    if (target.rules.folder >= 0) {
        // A name in a folder the caller holds: never a link, nor a path to look up again.
        target.folder = TFileDescriptor(DuplicateDescriptor(target.rules.folder));
        if (target.folder.Get() < 0) target.Fail(TFileStep::Create, errno);
        target.name = target.path;
        target.folderPath = HeldFolderPath(target.folder.Get());
    } else {
        std::string name = target.path;
        if (target.rules.followLinks) {
            if (!FollowLinks(name)) target.Fail(TFileStep::Create, ELOOP);
        } else if (TFileStatus st; FileSystem().StatAt(TFileSystem::kHere, name, st, false) &&
                                   st.Is(TFileKind::Link)) {
            target.Fail(TFileStep::Create, ELOOP);
        }
        // A root ("/", "C:\\") keeps its separator.
        const std::size_t slash = name.find_last_of(kPathSeparators);
        target.folderPath = slash == std::string::npos             ? "."
                            : slash == 0 || name[slash - 1] == ':' ? name.substr(0, slash + 1)
                                                                   : name.substr(0, slash);
        target.name = slash == std::string::npos ? name : name.substr(slash + 1);
    }
    if (target.name.empty() || target.name.find_first_of(kPathSeparators) != std::string::npos)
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
    if (target.exists && target.old.Is(TFileKind::Link)) target.Fail(TFileStep::Create, ELOOP);
    // A folder is never replaced, nor a file the user may not write.
    if (target.exists && target.old.Is(TFileKind::Folder)) target.Fail(TFileStep::Create, EISDIR);
    if (target.exists && !MayWrite(dir, target.name, target.FollowsLinks()))
        target.Fail(TFileStep::Create, errno);
}

TOverwriteNeed NeedBeforeTemporary(const TWriteTarget& target) {
    if (target.exists && target.old.links > 1) return TOverwriteNeed::SeveralNames;
    if (FolderLocked(target.folder.Get())) return TOverwriteNeed::FolderTakesNoFile;
    return TOverwriteNeed::None;
}

void CheckUnchanged(const TWriteTarget& target, int held, TOverwriteNeed need) {
    // A link that took the file's place is refused here too; one put there after this is
    // replaced by the rename, never written through.
    TFileStatus now;
    const bool there =
        FileSystem().StatAt(target.folder.Get(), target.name, now, target.FollowsLinks());
    if (there && now.Is(TFileKind::Link)) target.Fail(TFileStep::Replace, ELOOP, {}, need);
    const TFileStatus* since = target.rules.unchangedSince;
    if (since == nullptr) return;
    if (!there || !SameFile(now, *since))
        target.Fail(TFileStep::Changed, 0, "changed while converting", need);
    // A file overwritten in place is the one under the name too, not one that was there when
    // the writer began.
    if (TFileStatus file; held >= 0 && (!FileSystem().Stat(held, file) || !SameFile(file, *since)))
        target.Fail(TFileStep::Changed, 0, "changed while converting", need);
}

bool TakeWriterLock(int fd) {
    return TakeLock(fd, true);
}

bool SameFile(const TFileStatus& a, const TFileStatus& b) {
    return a.device == b.device && a.identity == b.identity && a.size == b.size &&
           a.modified == b.modified && a.changed == b.changed;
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
