#include "document/ReplaceWriter.h"

#include "document/FileSystem.h"
#include "document/OverwriteJournal.h"

#include <algorithm>
#include <cerrno>
#include <random>
#include <unistd.h>
#include <vector>
#if defined(__linux__)
#include <fcntl.h>
#endif

namespace orvelin {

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
TFileDescriptor OpenLeftover(const std::string& path, TFileStatus& st) {
    const std::size_t slash = path.find_last_of(kPathSeparators);
    if (!IsTemporaryName(slash == std::string::npos ? path : path.substr(slash + 1))) return {};
    TFileDescriptor file(FileSystem().Open(TFileSystem::kHere, path,
                                           TOpen::kRead | TOpen::kNoFollow | TOpen::kNonBlocking));
    if (file.Get() < 0 || !FileSystem().Stat(file.Get(), st) || !st.Is(TFileKind::Regular) ||
        st.owner != CurrentUser() || st.links != 1)
        return {};
    // A live writer holds a write lock on its temporary file, wherever it runs.
    if (!TakeLock(file.Get(), false)) return {};
    return file;
}

// Random names tried for the temporary file before giving up on the folder.
constexpr int kTemporaryAttempts = 100;

std::string RandomSuffix() {
    static constexpr char kAlphabet[] = "0123456789abcdef";
    thread_local std::mt19937_64 random{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kAlphabet - 2);
    std::string suffix(kTemporaryRandom, ' ');
    for (char& c : suffix) c = kAlphabet[pick(random)];
    return suffix;
}

// The longest name a folder takes, in bytes (in UTF-16 units on Windows, which a name's UTF-8
// bytes never fall short of).
constexpr std::size_t kNameMax = 255;

// ".orvelin-<16 random hexadecimal digits>-<target>", the target's name cut to fit a name's
// length, between two characters of its UTF-8.
std::string TemporaryName(const std::string& target) {
    std::string name(kTemporaryPrefix);
    name += RandomSuffix() + "-";
    std::size_t keep = std::min(target.size(), kNameMax - name.size());
    while (keep < target.size() && keep > 0 &&
           (static_cast<unsigned char>(target[keep]) & 0xC0) == 0x80)
        --keep;
    name.append(target, 0, keep);
    return name;
}

// Tries names nobody has for the temporary file in folder `dir` until `take` gets one or
// fails for another reason than a name that is taken; `name` is the one it got. False with
// errno.
template <typename TTake>
bool TakeTemporaryName(const std::string& target, std::string& name, TTake take) {
    for (int i = 0; i < kTemporaryAttempts; ++i) {
        name = TemporaryName(target);
        if (take(name)) return true;
        if (errno != EEXIST) break;
    }
    const int error = errno;
    name.clear();
    errno = error;
    return false;
}

// Copies the extended attributes of the file at `path` (itself, never what a link there names)
// to fd; false when one of them cannot be set on it (or they cannot be read).
bool CopyAttributes(const std::string& path, int fd) {
    std::vector<TAttribute> attributes;
    if (!FileSystem().Attributes(path, attributes)) return false;
    for (const TAttribute& attribute : attributes) {
        // The mark of an overwrite that a crash cut short belongs to that file, not to the
        // one that replaces it.
        if (attribute.name == kMarkAttribute) continue;
        // A security label the system gives new files itself (SELinux's) is the system's
        // business: a user may not set it, and that keeps no file from being replaced.
        if (!FileSystem().SetAttribute(fd, attribute.name, attribute.value) &&
            !attribute.name.starts_with("security."))
            return false;
    }
    return true;
}

// The permission bits of `from` for a file that is `mine`: the set-user-ID and sticky bits only
// with from's owner, set-group-ID only with its owner and group.
unsigned KeptMode(const TFileStatus& from, const TFileStatus& mine) {
    constexpr unsigned kSetUser = 04000, kSetGroup = 02000, kSticky = 01000;
    unsigned mode = from.mode & 07777;
    if (mine.owner != from.owner) mode &= ~(kSetUser | kSetGroup | kSticky);
    if (mine.group != from.group) mode &= ~kSetGroup;
    return mode;
}

} // namespace

bool IsLeftoverTemporary(const std::string& path) {
    TFileStatus st;
    return OpenLeftover(path, st).Get() >= 0;
}

bool RemoveLeftoverTemporary(const std::string& path) {
    TFileStatus st;
    const TFileDescriptor file = OpenLeftover(path, st);
    if (file.Get() < 0) return false;
    // Still the file looked at, under its name.
    TFileStatus named;
    if (!FileSystem().StatAt(TFileSystem::kHere, path, named, false) || named.device != st.device ||
        named.identity != st.identity)
        return false;
    return FileSystem().Remove(TFileSystem::kHere, path);
}

TReplaceWriter::TReplaceWriter(const TWriteTarget& target) : target_(target) {}

TReplaceWriter::~TReplaceWriter() {
    Drop();
}

TOverwriteNeed TReplaceWriter::Start() {
    if (!MakeTemporary()) return TOverwriteNeed::FolderTakesNoFile;
    return target_.exists ? KeepOwnerAndAttributes() : TOverwriteNeed::None;
}

bool TReplaceWriter::MakeTemporary() {
    // A new file gets 0666 less the umask (or the folder's default ACL) from the kernel; the
    // copy of an existing one is private until Commit() gives it that file's bits.
    const unsigned mode = target_.exists ? 0600 : 0666;
    const int dir = target_.folder.Get();
    fd_ = TFileDescriptor(FileSystem().CreateUnnamed(dir, mode));
    if (fd_.Get() >= 0) {
        unnamed_ = true;
    } else {
        if (errno == EACCES || errno == EPERM || errno == EROFS) return false;
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT)
            Fail(TFileStep::Create, errno);
        if (!TakeTemporaryName(target_.name, temporary_, [&](const std::string& name) {
                fd_ = TFileDescriptor(FileSystem().CreateNew(dir, name, mode, false));
                return fd_.Get() >= 0;
            })) {
            if (errno == EACCES || errno == EPERM || errno == EROFS) return false;
            Fail(TFileStep::Create, errno);
        }
    }
    // Held until the writer is done: a later run leaves a locked temporary file alone.
    TakeWriterLock(fd_.Get());
    return true;
}

TOverwriteNeed TReplaceWriter::KeepOwnerAndAttributes() {
    const TFileStatus& old = target_.old;
    TFileStatus mine;
    if (!FileSystem().Stat(fd_.Get(), mine)) Fail(TFileStep::Create, errno);
    if ((mine.owner != old.owner || mine.group != old.group) &&
        !FileSystem().SetOwner(fd_.Get(), old.owner, old.group))
        return TOverwriteNeed::OwnerNotKept;
    if (!CopyAttributes(target_.folderPath + "/" + target_.name, fd_.Get()))
        return TOverwriteNeed::AttributesNotKept;
    return TOverwriteNeed::None;
}

void TReplaceWriter::Drop() noexcept {
    const int error = errno;
    fd_.Close();
    if (!temporary_.empty()) FileSystem().Remove(target_.folder.Get(), temporary_);
    temporary_.clear();
    unnamed_ = false;
    errno = error;
}

void TReplaceWriter::Fail(TFileStep step, int error) {
    Drop();
    target_.Fail(step, error);
}

// A failed write ends the writer: what it wrote is never committed.
void TReplaceWriter::Write(std::string_view bytes) {
    if (fd_.Get() < 0) Fail(TFileStep::Write, EBADF); // committed, or failed, already
    if (!FileSystem().Write(fd_.Get(), bytes)) Fail(TFileStep::Write, errno);
    written_ += static_cast<long long>(bytes.size());
#if defined(__linux__)
    // A long file starts on its way to the disk while the rest is still being made, so that
    // the sync that follows (the writer's own, or the caller's of the whole file system) waits
    // for the last stretch only. Its errors are that sync's. A file shorter than a stretch, as
    // most of a tree's are, never gets here.
    constexpr long long kWritebackStretch = 8LL << 20;
    if (written_ - writtenBack_ >= kWritebackStretch) {
        ::sync_file_range(fd_.Get(), writtenBack_, written_ - writtenBack_, SYNC_FILE_RANGE_WRITE);
        writtenBack_ = written_;
    }
#endif
}

void TReplaceWriter::Commit() {
    if (fd_.Get() < 0) Fail(TFileStep::Replace, EBADF); // committed, or failed, already
    CheckUnchanged(target_, -1, TOverwriteNeed::None);
    const TFileStatus* bitsFrom = target_.exists ? &target_.old : target_.rules.modeFrom;
    if (bitsFrom != nullptr) {
        // Only now: a write by anyone but root clears the set-id bits. They go to the new file
        // only with the owner they were set for: a replaced file's it has (see
        // KeepOwnerAndAttributes), another file's it may not.
        TFileStatus mine;
        if (!FileSystem().Stat(fd_.Get(), mine)) Fail(TFileStep::Replace, errno);
        const unsigned mode = KeptMode(*bitsFrom, mine);
        if (!FileSystem().SetMode(fd_.Get(), mode))
            FileSystem().SetMode(fd_.Get(), mode & 0777); // those bits may be refused
    }
    if (target_.rules.durability == TDurability::Sync && !FileSystem().Sync(fd_.Get(), TSync::Data))
        Fail(TFileStep::Replace, errno);
    const int dir = target_.folder.Get();
    if (unnamed_) {
        if (!TakeTemporaryName(target_.name, temporary_, [&](const std::string& name) {
                return FileSystem().Link(fd_.Get(), dir, name);
            }))
            Fail(TFileStep::Replace, errno);
        unnamed_ = false;
    }
    // close() reports what the file system could not write back (NFS, quotas): checked too.
    if (::close(fd_.Release()) != 0) Fail(TFileStep::Replace, errno);
    if (!FileSystem().Rename(dir, temporary_, dir, target_.name)) Fail(TFileStep::Replace, errno);
    temporary_.clear();
    if (target_.rules.durability == TDurability::Sync && !FileSystem().Sync(dir, TSync::All)) {
        // The replace itself reaches the disk: the folder is synced too.
        const TFileDescriptor folder(FileSystem().Open(dir, ".", TOpen::kRead | TOpen::kFolder));
        if (folder.Get() >= 0) FileSystem().Sync(folder.Get(), TSync::All);
    }
}

} // namespace orvelin
