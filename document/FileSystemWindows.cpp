// The file system of Windows, with the platform's own calls: paths in UTF-16 with the "\\?\"
// prefix (no MAX_PATH limit), handles behind the C library's descriptors, a replace by
// ReplaceFileW (which keeps the file's ACLs, attributes and creation time) or MoveFileExW, and
// the file's identity from its volume's serial number and its file index.
//
// A folder descriptor holds the folder's handle; a name in it is taken from the folder's path
// as the system knows it now (GetFinalPathNameByHandleW), so a folder renamed meanwhile is still
// the one held. Every file is opened with all three sharing modes, so that a file open for
// reading can still be replaced, renamed or removed, as on POSIX.
#include "document/FileSystem.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <io.h>
#include <mutex>
#include <unordered_map>
#include <windows.h>

namespace orvelin {
namespace {

int ErrnoOf(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_PRIVILEGE_NOT_HELD:
    case ERROR_CANNOT_MAKE:
    case ERROR_DELETE_PENDING:
        return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_WRITE_PROTECT:
        return EROFS;
    case ERROR_DIRECTORY:
        return ENOTDIR;
    case ERROR_DIR_NOT_EMPTY:
        return ENOTEMPTY;
    case ERROR_NOT_SAME_DEVICE:
        return EXDEV;
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_PARAMETER:
    case ERROR_NO_UNICODE_TRANSLATION:
        return EINVAL;
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_FUNCTION:
        return EOPNOTSUPP;
    case ERROR_LOCK_VIOLATION:
        return EAGAIN;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return ENOMEM;
    case ERROR_CANT_RESOLVE_FILENAME:
        return ELOOP;
    case ERROR_INVALID_HANDLE:
        return EBADF;
    case ERROR_BROKEN_PIPE:
        return EPIPE;
    default:
        return EIO;
    }
}

// The system's last error as errno; false, or -1.
bool Failed() {
    errno = ErrnoOf(::GetLastError());
    return false;
}
int FailedDescriptor() {
    errno = ErrnoOf(::GetLastError());
    return -1;
}

// A name of the program (UTF-8) for the system; false (EINVAL) where it is no UTF-8.
bool Wide(std::string_view utf8, std::wstring& wide) {
    wide.clear();
    if (utf8.empty()) return true;
    const int n = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(),
                                        static_cast<int>(utf8.size()), nullptr, 0);
    if (n <= 0) {
        errno = EINVAL;
        return false;
    }
    wide.resize(static_cast<std::size_t>(n));
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()),
                          wide.data(), n);
    return true;
}

std::string Narrow(std::wstring_view wide) {
    if (wide.empty()) return {};
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                        nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(std::max(n, 0)), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), n,
                          nullptr, nullptr);
    return utf8;
}

HANDLE HandleOf(int fd) {
    return reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
}

// The C library's descriptor over `handle`, which it closes from then on; -1 (EMFILE) where it
// has none left, the handle closed.
int Descriptor(HANDLE handle) {
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY);
    if (fd < 0) {
        ::CloseHandle(handle);
        errno = EMFILE;
    }
    return fd;
}

constexpr std::wstring_view kLongPrefix = L"\\\\?\\";
constexpr std::wstring_view kLongUncPrefix = L"\\\\?\\UNC\\";

// The path the system knows the open file or folder by, with the "\\?\" prefix.
bool FinalPath(HANDLE handle, std::wstring& path) {
    path.assign(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n =
            ::GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()),
                                        FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (n == 0) {
            // Wine answers a buffer too short with ERROR_MORE_DATA and no size, where Windows
            // gives the size.
            const DWORD error = ::GetLastError();
            if ((error != ERROR_MORE_DATA && error != ERROR_INSUFFICIENT_BUFFER) ||
                path.size() > 65536)
                return Failed();
            path.resize(path.size() * 2);
            continue;
        }
        if (n < path.size()) {
            path.resize(n);
            return true;
        }
        path.resize(n + 1);
    }
}

// The folders whose path the system could not tell when they were opened (Wine's
// GetFinalPathNameByHandleW fails past MAX_PATH), with the path they were opened by and the file
// they were, so that a handle number used again for another file is never taken for them.
struct THeldFolder {
    std::wstring path;
    DWORD volume = 0, indexHigh = 0, indexLow = 0;
};
std::mutex heldMutex;
std::unordered_map<HANDLE, THeldFolder> heldFolders;

bool IdentityOf(HANDLE handle, THeldFolder& held) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(handle, &info)) return false;
    held.volume = info.dwVolumeSerialNumber;
    held.indexHigh = info.nFileIndexHigh;
    held.indexLow = info.nFileIndexLow;
    return true;
}

void RememberFolder(HANDLE handle, const std::wstring& path) {
    std::wstring known;
    THeldFolder held{path};
    if (FinalPath(handle, known) || !IdentityOf(handle, held)) return;
    const std::lock_guard<std::mutex> lock(heldMutex);
    heldFolders[handle] = std::move(held);
}

bool PathOfHandle(HANDLE handle, std::wstring& path) {
    if (FinalPath(handle, path)) return true;
    const int error = errno;
    THeldFolder now;
    if (IdentityOf(handle, now)) {
        const std::lock_guard<std::mutex> lock(heldMutex);
        const auto held = heldFolders.find(handle);
        if (held != heldFolders.end() && held->second.volume == now.volume &&
            held->second.indexHigh == now.indexHigh && held->second.indexLow == now.indexLow) {
            path = held->second.path;
            return true;
        }
    }
    errno = error;
    return false;
}

// A path without the "\\?\" prefix, as a user writes it.
std::wstring Plain(std::wstring path) {
    if (path.starts_with(kLongUncPrefix)) return L"\\\\" + path.substr(kLongUncPrefix.size());
    if (path.starts_with(kLongPrefix)) return path.substr(kLongPrefix.size());
    return path;
}

bool IsSeparator(wchar_t c) {
    return c == L'\\' || c == L'/';
}

bool IsAbsolute(std::wstring_view path) {
    return (!path.empty() && IsSeparator(path.front())) || (path.size() >= 2 && path[1] == L':');
}

// The whole path of `name` in `folder` for the system's calls: relative names taken from the
// folder (or the working folder), "." and ".." resolved, with the "\\?\" prefix so that no
// length limit applies. False with errno.
bool PathFor(int folder, const std::string& name, std::wstring& path) {
    std::wstring wide;
    if (!Wide(name, wide)) return false;
    std::replace(wide.begin(), wide.end(), L'/', L'\\');
    if (wide.starts_with(kLongPrefix)) {
        path = std::move(wide);
        return true;
    }
    if (folder != TFileSystem::kHere && !IsAbsolute(wide)) {
        std::wstring base;
        if (!PathOfHandle(HandleOf(folder), base)) return false;
        wide = Plain(std::move(base)) + (wide.empty() || wide == L"." ? L"" : L"\\" + wide);
    }
    if (wide.empty()) wide = L".";
    // Against the working folder where relative; the result holds no "." or "..".
    std::wstring full(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n =
            ::GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (n == 0) return Failed();
        if (n < full.size()) {
            full.resize(n);
            break;
        }
        full.resize(n + 1);
    }
    // A device's name ("NUL", "COM1") comes back in the device space, "\\.\NUL": as it is.
    if (full.starts_with(L"\\\\.\\")) {
        path = std::move(full);
        return true;
    }
    if (full.size() > 3 && full.back() == L'\\') full.pop_back();
    path = full.starts_with(L"\\\\") ? std::wstring(kLongUncPrefix) + full.substr(2)
                                     : std::wstring(kLongPrefix) + full;
    return true;
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Whether a reparse point is a link (a symbolic link or a junction), by its tag; one whose tag
// cannot be read is taken for a link, which is never followed where links are refused.
bool IsLink(HANDLE handle, DWORD attributes) {
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return false;
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (!::GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag))
        return true;
    return tag.ReparseTag == IO_REPARSE_TAG_SYMLINK || tag.ReparseTag == IO_REPARSE_TAG_MOUNT_POINT;
}

// 100-nanosecond ticks since 1601 as a time since 1970.
TFileTime TimeOf(long long ticks) {
    constexpr long long kTicksPerSecond = 10'000'000;
    constexpr long long kFrom1601To1970 = 11'644'473'600LL;
    return {ticks / kTicksPerSecond - kFrom1601To1970, ticks % kTicksPerSecond * 100};
}

long long Ticks(const FILETIME& time) {
    return static_cast<long long>((static_cast<unsigned long long>(time.dwHighDateTime) << 32) |
                                  time.dwLowDateTime);
}

bool StatusOf(HANDLE handle, TFileStatus& st) {
    st = {};
    const DWORD type = ::GetFileType(handle);
    if (type == FILE_TYPE_PIPE || type == FILE_TYPE_CHAR) {
        st.kind = type == FILE_TYPE_PIPE ? TFileKind::Pipe : TFileKind::Device;
        st.links = 1;
        return true;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(handle, &info)) return Failed();
    st.device = info.dwVolumeSerialNumber;
    st.identity = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    st.links = info.nNumberOfLinks;
    st.size = static_cast<long long>((static_cast<unsigned long long>(info.nFileSizeHigh) << 32) |
                                     info.nFileSizeLow);
    const DWORD attributes = info.dwFileAttributes;
    st.kind = IsLink(handle, attributes)                     ? TFileKind::Link
              : (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? TFileKind::Folder
                                                             : TFileKind::Regular;
    // Permission bits mean nothing here: the user's own file, to read and (unless it is
    // read-only) to write. Who else may touch it is its ACL's business.
    const bool readOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
    st.mode = st.kind == TFileKind::Folder ? 0700 : readOnly ? 0400 : 0600;
    st.modified = TimeOf(Ticks(info.ftLastWriteTime));
    // The change time moves with anything done to the file, as POSIX's does.
    FILE_BASIC_INFO basic{};
    st.changed = ::GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic) &&
                         basic.ChangeTime.QuadPart != 0
                     ? TimeOf(basic.ChangeTime.QuadPart)
                     : st.modified;
    return true;
}

// The lock of a file's handle, one of a few picked by the handle's value.
std::mutex& LockOf(HANDLE handle) {
    static std::mutex locks[64];
    return locks[(reinterpret_cast<std::uintptr_t>(handle) >> 2) % 64];
}

// Reads or writes at `at` (or at the handle's position, at < 0) without moving it: an
// overlapped offset on a synchronous handle moves it, so it is put back. Until then a read at
// the position on another thread (the converter's look-ahead runs beside its reader) would
// take the wrong bytes: on a file, both hold the handle's lock. A pipe or a console has no
// position to share, and a read that waits there holds nothing.
template <typename TCall> bool AtOffset(HANDLE handle, long long at, TCall call) {
    if (at < 0 && ::GetFileType(handle) != FILE_TYPE_DISK) return call(nullptr);
    const std::lock_guard lock(LockOf(handle));
    if (at < 0) return call(nullptr);
    LARGE_INTEGER zero{}, here{};
    if (!::SetFilePointerEx(handle, zero, &here, FILE_CURRENT)) return Failed();
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(static_cast<unsigned long long>(at) & 0xFFFFFFFFu);
    where.OffsetHigh = static_cast<DWORD>(static_cast<unsigned long long>(at) >> 32);
    const bool ok = call(&where);
    const DWORD error = ::GetLastError();
    ::SetFilePointerEx(handle, here, nullptr, FILE_BEGIN);
    ::SetLastError(error);
    return ok;
}

// The most one call reads or writes.
constexpr std::size_t kMaxTransfer = std::size_t{1} << 30;

bool WriteFully(int fd, const char* p, std::size_t n, long long at) {
    const HANDLE handle = HandleOf(fd);
    while (n > 0) {
        DWORD done = 0;
        const auto part = static_cast<DWORD>(std::min(n, kMaxTransfer));
        if (!AtOffset(handle, at, [&](OVERLAPPED* where) {
                return ::WriteFile(handle, p, part, &done, where) != 0;
            }))
            return Failed();
        if (done == 0) {
            errno = ENOSPC;
            return false;
        }
        p += done;
        n -= done;
        if (at >= 0) at += done;
    }
    return true;
}

long long ReadPart(int fd, char* to, std::size_t room, long long at) {
    const HANDLE handle = HandleOf(fd);
    DWORD got = 0;
    const auto part = static_cast<DWORD>(std::min(room, kMaxTransfer));
    if (!AtOffset(handle, at, [&](OVERLAPPED* where) {
            return ::ReadFile(handle, to, part, &got, where) != 0;
        })) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE) return 0; // the end
        errno = ErrnoOf(error);
        return -1;
    }
    return got;
}

bool IsFolderHandle(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION info{};
    return ::GetFileInformationByHandle(handle, &info) &&
           (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Gives the new file `to` the attributes and the creation time of the file `from` it replaces,
// which ReplaceFileW does itself on Windows and Wine's does not (it only renames). Where one
// cannot be given, ReplaceFileW's own is all there is.
void KeepAttributesAndCreation(const std::wstring& from, DWORD attributes, const std::wstring& to) {
    constexpr DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                            FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    // Set even where they look the same: Wine shows a name that starts with a dot (as the
    // temporary file's does) as hidden, which the file does not keep under its new name.
    const DWORD mine = ::GetFileAttributesW(to.c_str());
    if (mine != INVALID_FILE_ATTRIBUTES) {
        const DWORD next = (mine & ~kKept & ~FILE_ATTRIBUTE_NORMAL) | (attributes & kKept);
        ::SetFileAttributesW(to.c_str(), next != 0 ? next : FILE_ATTRIBUTE_NORMAL);
    }
    const HANDLE old = ::CreateFileW(from.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                     OPEN_EXISTING, 0, nullptr);
    if (old == INVALID_HANDLE_VALUE) return;
    FILETIME created{};
    const bool known = ::GetFileTime(old, &created, nullptr, nullptr) != 0;
    ::CloseHandle(old);
    if (!known) return;
    const HANDLE next = ::CreateFileW(to.c_str(), FILE_WRITE_ATTRIBUTES, kShareAll, nullptr,
                                      OPEN_EXISTING, 0, nullptr);
    if (next == INVALID_HANDLE_VALUE) return;
    ::SetFileTime(next, &created, nullptr, nullptr);
    ::CloseHandle(next);
}

class TWindowsFileSystem final : public TFileSystem {
public:
    int Open(int folder, const std::string& name, unsigned flags) override {
        std::wstring path;
        if (!PathFor(folder, name, path)) return -1;
        DWORD access = FILE_READ_ATTRIBUTES | SYNCHRONIZE;
        if ((flags & TOpen::kPlace) == 0) {
            access |= (flags & TOpen::kReadWrite) != 0 ? GENERIC_READ | GENERIC_WRITE
                      : (flags & TOpen::kWrite) != 0   ? GENERIC_WRITE
                                                       : GENERIC_READ;
        }
        // Folders open too (as POSIX's do), and a link is looked at itself where it is refused.
        DWORD how = FILE_FLAG_BACKUP_SEMANTICS;
        if ((flags & TOpen::kNoFollow) != 0) how |= FILE_FLAG_OPEN_REPARSE_POINT;
        const HANDLE handle =
            ::CreateFileW(path.c_str(), access, kShareAll, nullptr, OPEN_EXISTING, how, nullptr);
        if (handle == INVALID_HANDLE_VALUE) return FailedDescriptor();
        TFileStatus st;
        if ((flags & (TOpen::kNoFollow | TOpen::kFolder)) != 0 && !StatusOf(handle, st)) {
            ::CloseHandle(handle);
            return -1;
        }
        const int refused = (flags & TOpen::kNoFollow) != 0 && st.Is(TFileKind::Link)    ? ELOOP
                            : (flags & TOpen::kFolder) != 0 && !st.Is(TFileKind::Folder) ? ENOTDIR
                                                                                         : 0;
        if (refused != 0) {
            ::CloseHandle(handle);
            errno = refused;
            return -1;
        }
        if ((flags & TOpen::kFolder) != 0) RememberFolder(handle, path);
        return Descriptor(handle);
    }

    int CreateNew(int folder, const std::string& name, unsigned /*mode*/, bool readable) override {
        // The permission bits have no meaning here: the new file takes its folder's inherited
        // ACL. CREATE_NEW never opens what is there, a link included.
        std::wstring path;
        if (!PathFor(folder, name, path)) return -1;
        const DWORD access = GENERIC_WRITE | FILE_READ_ATTRIBUTES | (readable ? GENERIC_READ : 0);
        const HANDLE handle = ::CreateFileW(path.c_str(), access, kShareAll, nullptr, CREATE_NEW,
                                            FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) return FailedDescriptor();
        return Descriptor(handle);
    }

    int CreateUnnamed(int /*folder*/, unsigned /*mode*/) override {
        // Windows makes no file without a name: the writers make one under a name nobody has.
        errno = EOPNOTSUPP;
        return -1;
    }

    bool Link(int /*fd*/, int /*folder*/, const std::string& /*name*/) override {
        errno = EOPNOTSUPP; // only ever asked for a file without a name, which there is none of
        return false;
    }

    bool Rename(int fromFolder, const std::string& from, int toFolder,
                const std::string& to) override {
        std::wstring source, target;
        if (!PathFor(fromFolder, from, source) || !PathFor(toFolder, to, target)) return false;
        const DWORD there = ::GetFileAttributesW(target.c_str());
        if (there != INVALID_FILE_ATTRIBUTES && (there & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            KeepAttributesAndCreation(target, there, source);
            // An existing file keeps its ACLs, its attributes and its creation time. On a failure
            // both files are as they were (no backup is asked for, so none can be half-made).
            if (::ReplaceFileW(target.c_str(), source.c_str(), nullptr,
                               REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr))
                return true;
            const DWORD error = ::GetLastError();
            // A file system that cannot replace (some network shares) still renames.
            if (error != ERROR_NOT_SUPPORTED && error != ERROR_INVALID_FUNCTION &&
                error != ERROR_INVALID_PARAMETER)
                return Failed();
        }
        if (::MoveFileExW(source.c_str(), target.c_str(),
                          MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return true;
        return Failed();
    }

    bool Remove(int folder, const std::string& name) override {
        std::wstring path;
        if (!PathFor(folder, name, path)) return false;
        return ::DeleteFileW(path.c_str()) != 0 || Failed();
    }

    bool Write(int fd, std::string_view bytes) override {
        return WriteFully(fd, bytes.data(), bytes.size(), -1);
    }

    bool WriteAt(int fd, std::string_view bytes, long long at) override {
        return WriteFully(fd, bytes.data(), bytes.size(), at);
    }

    bool Sync(int fd, TSync what) override {
        const HANDLE handle = HandleOf(fd);
        // A folder's names reach the disk with the call that changed them (ReplaceFileW, and
        // MoveFileExW with MOVEFILE_WRITE_THROUGH); Windows flushes no folder handle.
        if (IsFolderHandle(handle)) return true;
        if (::FlushFileBuffers(handle)) return true;
        // A volume takes an administrator to flush: TSync::FileSystem flushes the file itself
        // (SyncsWholeFileSystem() says so), reopened for writing where it was not.
        if (what != TSync::FileSystem || ::GetLastError() != ERROR_ACCESS_DENIED) return Failed();
        const HANDLE writable = ::ReOpenFile(handle, GENERIC_WRITE, kShareAll, 0);
        if (writable == INVALID_HANDLE_VALUE) return Failed();
        const bool flushed = ::FlushFileBuffers(writable) != 0 || Failed();
        ::CloseHandle(writable);
        return flushed;
    }

    bool Reserve(int fd, long long size) override {
        const HANDLE handle = HandleOf(fd);
        FILE_ALLOCATION_INFO room{};
        room.AllocationSize.QuadPart = size;
        if (::SetFileInformationByHandle(handle, FileAllocationInfo, &room, sizeof room))
            return true;
        if (::GetLastError() == ERROR_DISK_FULL) return Failed();
        // Where the file system reserves nothing, its free space must hold the new bytes.
        TFileStatus st;
        std::wstring path;
        ULARGE_INTEGER free{};
        if (!StatusOf(handle, st) || !PathOfHandle(handle, path)) return true; // nothing to go by
        const std::size_t cut = path.find_last_of(L'\\');
        if (cut != std::wstring::npos) path.resize(cut + 1);
        if (!::GetDiskFreeSpaceExW(path.c_str(), &free, nullptr, nullptr)) return true;
        if (size - st.size <= static_cast<long long>(free.QuadPart)) return true;
        errno = ENOSPC;
        return false;
    }

    bool Truncate(int fd, long long size) override {
        FILE_END_OF_FILE_INFO end{};
        end.EndOfFile.QuadPart = size;
        return ::SetFileInformationByHandle(HandleOf(fd), FileEndOfFileInfo, &end, sizeof end) !=
                   0 ||
               Failed();
    }

    bool Stat(int fd, TFileStatus& st) override {
        const HANDLE handle = HandleOf(fd);
        if (handle == INVALID_HANDLE_VALUE) {
            errno = EBADF;
            return false;
        }
        return StatusOf(handle, st);
    }

    bool StatAt(int folder, const std::string& name, TFileStatus& st, bool followLinks) override {
        std::wstring path;
        if (!PathFor(folder, name, path)) return false;
        const DWORD how =
            FILE_FLAG_BACKUP_SEMANTICS | (followLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
        const HANDLE handle = ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                            OPEN_EXISTING, how, nullptr);
        if (handle == INVALID_HANDLE_VALUE) return Failed();
        const bool ok = StatusOf(handle, st);
        ::CloseHandle(handle);
        return ok;
    }

    // Owners and permission bits have no meaning here: ReplaceFileW keeps the replaced file's
    // owner, ACLs and read-only attribute, and a new file takes its folder's inherited ACL.
    bool SetOwner(int /*fd*/, unsigned /*owner*/, unsigned /*group*/) override { return true; }
    bool SetMode(int /*fd*/, unsigned /*mode*/) override { return true; }

    // No extended attributes: a file has none to keep (its ACLs go with ReplaceFileW), and an
    // overwrite in place marks no file; its copy is tied to the file by its identity, size and
    // change time alone.
    bool Attributes(const std::string& /*path*/, std::vector<TAttribute>& attributes) override {
        attributes.clear();
        return true;
    }
    bool Attribute(int /*fd*/, const std::string& /*name*/, std::string& /*value*/) override {
        errno = ENOTSUP;
        return false;
    }
    bool SetAttribute(int /*fd*/, const std::string& /*name*/,
                      std::string_view /*value*/) override {
        errno = ENOTSUP;
        return false;
    }
    bool RemoveAttribute(int /*fd*/, const std::string& /*name*/) override {
        errno = ENOTSUP;
        return false;
    }
};

} // namespace

TFileSystem& RealFileSystem() {
    static TWindowsFileSystem real;
    return real;
}

long long ReadBytes(int fd, char* to, std::size_t room) {
    return ReadPart(fd, to, room, -1);
}

long long ReadBytesAt(int fd, char* to, std::size_t room, long long at) {
    return ReadPart(fd, to, room, at);
}

bool SetBlocking(int /*fd*/) {
    return true; // a file's reads always wait for its bytes here
}

int DuplicateDescriptor(int fd) {
    HANDLE copy = nullptr;
    if (!::DuplicateHandle(::GetCurrentProcess(), HandleOf(fd), ::GetCurrentProcess(), &copy, 0,
                           FALSE, DUPLICATE_SAME_ACCESS))
        return FailedDescriptor();
    return Descriptor(copy);
}

bool TakeLock(int fd, bool exclusive) {
    // Windows' locks keep everyone else from the bytes they cover: the lock is on a byte far
    // past any file's end, which only another lock meets. It goes with the handle, and with
    // the process, however it ends.
    OVERLAPPED where{};
    where.Offset = 0xFFFFFFFEu;
    where.OffsetHigh = 0x7FFFFFFFu;
    const DWORD how = LOCKFILE_FAIL_IMMEDIATELY | (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
    return ::LockFileEx(HandleOf(fd), how, 0, 1, 0, &where) != 0 || Failed();
}

bool ReadLink(const std::string& name, std::string& target) {
    // The final target of the chain at once, as the system follows it; a link that names no
    // file is taken as it is (it is replaced, not followed).
    std::wstring path;
    if (!PathFor(TFileSystem::kHere, name, path)) return false;
    const HANDLE handle = ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return Failed();
    std::wstring final;
    const bool ok = PathOfHandle(handle, final);
    ::CloseHandle(handle);
    if (!ok) return false;
    target = Narrow(Plain(std::move(final)));
    return true;
}

bool MayWrite(int folder, const std::string& name, bool /*followLinks*/) {
    std::wstring path;
    if (!PathFor(folder, name, path)) return false;
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return Failed();
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        errno = EACCES; // a read-only file is refused as a file without write permission is
        return false;
    }
    return true;
}

bool FolderLocked(int /*folder*/, bool& locked) {
    // No folder here is append-only or immutable; one whose ACL takes no new file refuses the
    // temporary file itself.
    locked = false;
    return true;
}

std::string HeldFolderPath(int folder) {
    std::wstring path;
    return PathOfHandle(HandleOf(folder), path) ? Narrow(Plain(std::move(path))) : std::string();
}

std::string FolderPathFromRoot(int folder, const std::string& fallback) {
    std::string path = HeldFolderPath(folder);
    return path.empty() ? fallback : path;
}

bool MakeFolder(int folder, const std::string& name, unsigned /*mode*/) {
    std::wstring path;
    if (!PathFor(folder, name, path)) return false;
    return ::CreateDirectoryW(path.c_str(), nullptr) != 0 || Failed();
}

bool ListFolder(int folder, std::vector<std::string>& names) {
    names.clear();
    std::wstring path;
    if (!PathFor(folder, ".", path)) return false;
    path += L"\\*";
    WIN32_FIND_DATAW found{};
    const HANDLE listing = ::FindFirstFileExW(path.c_str(), FindExInfoBasic, &found,
                                              FindExSearchNameMatch, nullptr, 0);
    if (listing == INVALID_HANDLE_VALUE)
        return ::GetLastError() == ERROR_FILE_NOT_FOUND || Failed();
    do {
        const std::wstring_view name = found.cFileName;
        if (name != L"." && name != L"..") names.push_back(Narrow(name));
    } while (::FindNextFileW(listing, &found));
    ::FindClose(listing);
    return true;
}

unsigned CurrentUser() {
    return 0; // files carry no owner's number here (TFileStatus::owner is 0)
}

bool ActsAsRoot() {
    return false;
}

std::string UserCacheFolder() {
    if (const wchar_t* local = ::_wgetenv(L"LOCALAPPDATA"); local != nullptr && *local != 0) {
        const std::string folder = Narrow(local) + "\\Orvelin";
        std::wstring path;
        if (PathFor(TFileSystem::kHere, folder, path)) {
            ::CreateDirectoryW(path.c_str(), nullptr);
            const DWORD attributes = ::GetFileAttributesW(path.c_str());
            if (attributes != INVALID_FILE_ATTRIBUTES &&
                (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
                return folder;
        }
    }
    std::wstring temporary(MAX_PATH + 1, L'\0');
    const DWORD n = ::GetTempPathW(static_cast<DWORD>(temporary.size()), temporary.data());
    if (n == 0 || n > temporary.size()) return ".";
    temporary.resize(n);
    if (temporary.size() > 3 && temporary.back() == L'\\') temporary.pop_back();
    return Narrow(temporary);
}

bool SyncsWholeFileSystem() {
    return false;
}

void SyncEverything() {
    // Only an administrator may flush a volume: the files were flushed one by one.
}

} // namespace orvelin
