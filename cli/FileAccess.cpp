#include "cli/FileAccess.h"

#include "cli/Quote.h"
#include "cli/Signals.h"
#include "cli/Utf8Path.h"

#include "codec/LineKernels.h"
#include "document/FileIO.h"
#include "document/FileSystem.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <utility>

namespace orvelin::conv {
namespace {

std::string Reason(int error) {
    return std::strerror(error);
}

// Folder `name` in `at`, readable where it may be (the writer reads its flags), else only as a
// place; without `follow`, never a symbolic link. -1 with errno.
int OpenFolderAt(int at, const std::string& name, bool follow) {
    TFileSystem& fs = RealFileSystem();
    const unsigned noFollow = follow ? 0 : TOpen::kNoFollow;
    int fd = fs.Open(at, name, TOpen::kRead | TOpen::kFolder | noFollow);
    if (fd < 0 && errno == EACCES)
        fd = fs.Open(at, name, TOpen::kPlace | TOpen::kFolder | noFollow);
    TFileDescriptor folder(fd);
    if (TFileStatus st; fd >= 0 && (!fs.Stat(fd, st) || !st.Is(TFileKind::Folder))) {
        errno = ENOTDIR;
        return -1;
    }
    return folder.Release();
}

} // namespace

std::string LinkRefused(const std::string& path) {
    return Quote(path) + " is a symbolic link: not written";
}

TFileDescriptor OpenOutputFolder(const std::string& root, const std::string& relative, bool make) {
    TFileDescriptor folder(OpenFolderAt(TFileSystem::kHere, root, true));
    if (folder.Get() < 0 && errno == ENOENT && make) {
        std::error_code ec;
        std::filesystem::create_directories(conv::PathOf(root), ec);
        if (ec) throw EAccessFailure(ec.message());
        folder = TFileDescriptor(OpenFolderAt(TFileSystem::kHere, root, true));
    }
    if (folder.Get() < 0 && (errno == ENOENT || errno == ENOTDIR) && !make) return {};
    if (folder.Get() < 0) throw EAccessFailure(Reason(errno));
    std::filesystem::path at = conv::PathOf(root);
    for (const std::filesystem::path& part : conv::PathOf(relative)) {
        if (part.empty() || part == ".") continue;
        if (part == "..") throw EAccessFailure(Reason(EINVAL)); // would leave the output folder
        at /= part;
        TFileDescriptor next(OpenFolderAt(folder.Get(), part.string(), false));
        if (next.Get() < 0 && errno == ENOENT && make) {
            if (!MakeFolder(folder.Get(), part.string(), 0777) && errno != EEXIST)
                throw EAccessFailure(Reason(errno));
            // Whatever is there now, made by this run or not, is opened as any other folder.
            next = TFileDescriptor(OpenFolderAt(folder.Get(), part.string(), false));
        }
        if (next.Get() < 0) {
            const int error = errno;
            if (TFileStatus st; RealFileSystem().StatAt(folder.Get(), part.string(), st, false) &&
                                st.Is(TFileKind::Link))
                throw EAccessFailure(LinkRefused(at.string()));
            if (!make && (error == ENOENT || error == ENOTDIR)) return {};
            throw EAccessFailure(Reason(error));
        }
        folder = std::move(next);
    }
    return folder;
}

TFileDescriptor OpenWalkedFolder(const std::string& path, const std::string& relative) {
    const std::filesystem::path parts = conv::PathOf(relative).parent_path();
    std::size_t depth = 0;
    for (auto it = parts.begin(); it != parts.end(); ++it) ++depth;
    // The walked folder itself is the one the user named, links and all.
    std::filesystem::path root = conv::PathOf(path).parent_path();
    for (std::size_t i = 0; i < depth; ++i) root = root.parent_path();
    TFileDescriptor folder(FileSystem().Open(TFileSystem::kHere, root.empty() ? "." : root.string(),
                                             TOpen::kPlace | TOpen::kFolder));
    if (folder.Get() < 0) throw EAccessFailure(Reason(errno));
    for (const std::filesystem::path& part : parts) {
        TFileDescriptor next(FileSystem().Open(folder.Get(), part.string(),
                                               TOpen::kPlace | TOpen::kFolder | TOpen::kNoFollow));
        if (next.Get() < 0 && (errno == ELOOP || errno == ENOTDIR))
            throw EAccessFailure("a symbolic link now, which the walk did not find: not followed");
        if (next.Get() < 0) throw EAccessFailure(Reason(errno));
        folder = std::move(next);
    }
    return folder;
}

TFileDescriptor OpenRegularFile(const std::string& path, TFileStatus& st, bool noLinks,
                                int folder) {
    // Non-blocking: opening a FIFO must not wait for a writer; it is refused below.
    TFileDescriptor fd(FileSystem().Open(
        folder, path, TOpen::kRead | TOpen::kNonBlocking | (noLinks ? TOpen::kNoFollow : 0)));
    if (fd.Get() < 0 && noLinks && errno == ELOOP)
        throw EAccessFailure("a symbolic link now, which the walk did not find: not followed");
    if (fd.Get() < 0) throw EAccessFailure(Reason(errno));
    if (!FileSystem().Stat(fd.Get(), st)) throw EAccessFailure(Reason(errno));
    if (st.Is(TFileKind::Folder)) throw EAccessFailure(Reason(EISDIR));
    if (!st.Is(TFileKind::Regular)) throw EAccessFailure("not a regular file");
    return fd;
}

std::size_t ReadSome(int fd, char* to, std::size_t room) {
    for (;;) {
        StopIfAsked(); // a big file, or input waited for, gives way to a stop at each read
        const long long got = ReadBytes(fd, to, room);
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno != EINTR) throw EAccessFailure(Reason(errno));
    }
}

bool RestIsUtf8(int fd, std::uint64_t from, TByteBuffer& buffer, std::size_t readBytes) {
    readBytes = std::max<std::size_t>(readBytes, 1);
    buffer.Clear();
    auto at = static_cast<long long>(from);
    for (;;) {
        std::size_t got = 0;
        for (;;) {
            StopIfAsked();
            const long long n = ReadBytesAt(fd, buffer.Room(readBytes), readBytes, at);
            if (n >= 0) {
                got = static_cast<std::size_t>(n);
                break;
            }
            if (errno != EINTR) throw EAccessFailure(Reason(errno));
        }
        if (got == 0) return ValidUtf8(buffer.View());
        buffer.Commit(got);
        at += static_cast<long long>(got);
        // The last sequence, up to four bytes from the end, may go on past this read: it is
        // checked with the bytes of the next.
        const std::string_view bytes = buffer.View();
        std::size_t cut = bytes.size();
        for (std::size_t back = 1; back <= 3 && back <= bytes.size(); ++back) {
            const auto b = static_cast<unsigned char>(bytes[bytes.size() - back]);
            if (b < 0x80) break;
            if (b >= 0xC0) {
                cut = bytes.size() - back;
                break;
            }
        }
        if (!ValidUtf8(bytes.substr(0, cut))) return false;
        const std::size_t carried = bytes.size() - cut;
        std::memmove(buffer.data(), buffer.data() + cut, carried);
        buffer.Resize(carried);
    }
}

void WriteStandardOutput(std::string_view bytes) {
    if (!WriteAll(STDOUT_FILENO, bytes)) throw EAccessFailure(Reason(errno));
}

TLazyReplace::TLazyReplace(std::string path, int present, bool presentIsInput, TWriteRules rules)
    : path_(std::move(path)), present_(present), presentIsInput_(presentIsInput), rules_(rules) {}

TLazyReplace::~TLazyReplace() = default;

bool TLazyReplace::SameAsPresent(std::string_view piece) {
    if (present_ < 0) return false;
    compare_.resize(piece.size());
    // Shorter, or unreadable: written anew.
    return PreadAll(present_, compare_.data(), compare_.size(), offset_) &&
           std::string_view(compare_) == piece;
}

void TLazyReplace::Write(std::string_view piece, bool sameAsInput) {
    if (!writer_) {
        const bool same = presentIsInput_ ? sameAsInput : SameAsPresent(piece);
        if (same) {
            offset_ += static_cast<long long>(piece.size());
            return;
        }
        StartWriting();
    }
    writer_->Write(piece);
    offset_ += static_cast<long long>(piece.size());
}

bool TLazyReplace::Differs() const {
    if (writer_) return true;
    if (presentIsInput_) return false; // every piece was the input's own
    // Every piece was the present file's: the same unless it holds more.
    TFileStatus st;
    return present_ < 0 || !RealFileSystem().Stat(present_, st) || st.size != offset_;
}

void TLazyReplace::StartWriting() {
    writer_ = std::make_unique<TSafeFileWriter>(path_, rules_);
    // The bytes before the first difference are those of the present file.
    std::string buffer;
    for (long long at = 0; at < offset_;) {
        buffer.resize(static_cast<std::size_t>(std::min<long long>(offset_ - at, 1 << 20)));
        if (!PreadAll(present_, buffer.data(), buffer.size(), at)) {
            writer_.reset();
            throw EFileFailure(TFileStep::Read, errno, path_);
        }
        writer_->Write(buffer);
        at += static_cast<long long>(buffer.size());
    }
}

void TLazyReplace::Commit() {
    if (!writer_) StartWriting();
    writer_->Commit();
    writer_.reset();
}

void TLazyReplace::Discard() {
    writer_.reset();
}

TWrittenFileSystems::~TWrittenFileSystems() = default;

void TWrittenFileSystems::Add(const std::string& path, std::uint64_t device) {
    for (const TNoted& noted : systems_)
        if (noted.device == device) return;
    // The file itself, or else its folder (a file may be write-only, a folder unreadable). A
    // name is never followed through a link, and what it opens must be a file or folder of the
    // file system written to: a link or a device put under the name after the write is never
    // opened (as root, opening a device can do things).
    TFileSystem& fs = RealFileSystem();
    const auto opened = [device, &fs](int fd, bool folder) {
        TFileDescriptor held(fd);
        if (TFileStatus st; fd >= 0 && (!fs.Stat(fd, st) || st.device != device ||
                                        !st.Is(folder ? TFileKind::Folder : TFileKind::Regular)))
            return -1;
        return held.Release();
    };
    int fd = opened(
        fs.Open(TFileSystem::kHere, path, TOpen::kRead | TOpen::kNonBlocking | TOpen::kNoFollow),
        false);
    if (fd < 0) {
        const std::size_t slash = path.find_last_of(kPathSeparators);
        const std::string parent = slash == std::string::npos ? "."
                                   : slash == 0               ? "/"
                                                              : path.substr(0, slash);
        fd = opened(
            fs.Open(TFileSystem::kHere, parent, TOpen::kRead | TOpen::kFolder | TOpen::kNoFollow),
            true);
    }
    if (fd < 0) {
        syncAll_ = true;
        return;
    }
    systems_.push_back({device, TFileDescriptor(fd), path});
}

std::vector<TWrittenFileSystems::TFailure> TWrittenFileSystems::Sync() {
    std::vector<TFailure> failures;
    for (const TNoted& noted : systems_)
        if (!FileSystem().Sync(noted.fd.Get(), TSync::FileSystem))
            failures.push_back({noted.path, Reason(errno)});
    systems_.clear();
    if (std::exchange(syncAll_, false)) SyncEverything(); // reports nothing, but the best there is
    return failures;
}

} // namespace orvelin::conv
