// The calls to the file system that the reader, the two writers and the journal of overwrites
// make, behind one interface: the POSIX one in FileSystem.cpp is the program's, and another
// platform's file layer, or a test's double that fails a chosen call, takes its place here.
//
// Every call answers as the system does: a descriptor or -1, true or false, with errno set on
// failure. Names are byte strings (UTF-8 on Windows, where they are handed to the system in
// UTF-16); a name is taken from `folder` (kHere: the working folder) unless it is absolute.
// Descriptors are the C library's on every platform (on Windows, over the system's handles), so
// that closing one is close() everywhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvelin {

// The characters that end a folder's name in a path, and whether a file that is open goes at once
// when its name is removed (on Windows its name stays until the last handle is closed, so a file is
// closed before it is removed).
#ifdef _WIN32
inline constexpr const char* kPathSeparators = "/\\";
inline constexpr const char* kPathSeparator = "\\"; // the one paths are joined with
inline constexpr bool kRemovesOpenFiles = false;
#else
inline constexpr const char* kPathSeparators = "/";
inline constexpr const char* kPathSeparator = "/";
inline constexpr bool kRemovesOpenFiles = true;
#endif
// Whether a folder listing of the standard library's (std::filesystem) may take a link for what
// it names: on Windows it does not tell junctions and symbolic links (reparse points) from
// folders and files, so a walk asks the file system.
#ifdef _WIN32
inline constexpr bool kListingHidesLinks = true;
#else
inline constexpr bool kListingHidesLinks = false;
#endif

// What a file is, as its status says.
enum class TFileKind : std::uint8_t { Regular, Folder, Link, Pipe, Device, Socket, Other };

// A point in time as the file system keeps it.
struct TFileTime {
    long long seconds = 0;
    long long nanoseconds = 0;
    bool operator==(const TFileTime&) const = default;
};

// A file's status, as far as the file layer looks at it. The identity is 64 bits on every
// platform (POSIX's inode number; on Windows the file index, whose volume is `device`).
struct TFileStatus {
    std::uint64_t device = 0;   // the file system it is on (st_dev; a volume's serial number)
    std::uint64_t identity = 0; // the file within it (st_ino; the file index)
    std::uint64_t links = 0;    // its names
    long long size = 0;
    TFileKind kind = TFileKind::Other;
    unsigned mode = 0;  // the permission bits, set-id and sticky bits (07777)
    unsigned owner = 0; // user and group; 0 where the platform has none (Windows)
    unsigned group = 0;
    TFileTime modified; // the last write to its bytes
    TFileTime changed;  // the last change of anything about it (bytes, names, mode, attributes)

    bool Is(TFileKind k) const { return kind == k; }
};

// How Open opens a file: one of kRead, kWrite and kReadWrite, with any of the rest. A descriptor
// is never handed on to a program started later, and never makes a terminal the controlling one.
struct TOpen {
    static constexpr unsigned kRead = 0;
    static constexpr unsigned kWrite = 1;
    static constexpr unsigned kReadWrite = 2;
    static constexpr unsigned kNoFollow = 4;     // a symbolic link under the name fails (ELOOP)
    static constexpr unsigned kFolder = 8;       // only a folder opens (ENOTDIR)
    static constexpr unsigned kPlace = 16;       // only to look at, and to name files in (O_PATH)
    static constexpr unsigned kNonBlocking = 32; // a named pipe opens without waiting for a writer
};

// One extended attribute of a file: its name ("user.comment") and value.
struct TAttribute {
    std::string name;
    std::string value;
};

// How far a sync goes: the file's bytes, the bytes and every detail of the file (a folder's
// names), or every file of the file system the descriptor is on.
enum class TSync : std::uint8_t { Data, All, FileSystem };

class TFileSystem {
public:
    static constexpr int kHere = -100; // the working folder, as a folder descriptor

    virtual ~TFileSystem() = default;

    // Opens a file that is there; `flags` are TOpen's.
    virtual int Open(int folder, const std::string& name, unsigned flags) = 0;
    // Makes a file under a name nobody has, and opens it for writing (never an existing file,
    // nor through a symbolic link).
    virtual int CreateNew(int folder, const std::string& name, unsigned mode, bool readable) = 0;
    // A file in `folder` without a name, for writing.
    virtual int CreateUnnamed(int folder, unsigned mode) = 0;
    // Gives the unnamed file fd the name `name` in `folder`, which nobody may have.
    virtual bool Link(int fd, int folder, const std::string& name) = 0;
    virtual bool Rename(int fromFolder, const std::string& from, int toFolder,
                        const std::string& to) = 0;
    virtual bool Remove(int folder, const std::string& name) = 0;

    // Writes all the bytes, at the descriptor's offset or at `at`, whatever the system takes at
    // a time; a write that the system stops short of the end fails with ENOSPC.
    virtual bool Write(int fd, std::string_view bytes) = 0;
    virtual bool WriteAt(int fd, std::string_view bytes, long long at) = 0;
    virtual bool Sync(int fd, TSync what) = 0;
    // Room on the disk for `size` bytes of the file without changing its size (where the file
    // system reserves nothing, its free space must hold them), and its length cut to `size`.
    virtual bool Reserve(int fd, long long size) = 0;
    virtual bool Truncate(int fd, long long size) = 0;

    virtual bool Stat(int fd, TFileStatus& st) = 0;
    // Without `followLinks`, a symbolic link under the name is looked at itself.
    virtual bool StatAt(int folder, const std::string& name, TFileStatus& st, bool followLinks) = 0;
    virtual bool SetOwner(int fd, unsigned owner, unsigned group) = 0;
    virtual bool SetMode(int fd, unsigned mode) = 0;

    // The extended attributes of the file at `path` itself (never what a link there names); a
    // file system without them gives none.
    virtual bool Attributes(const std::string& path, std::vector<TAttribute>& attributes) = 0;
    virtual bool Attribute(int fd, const std::string& name, std::string& value) = 0;
    virtual bool SetAttribute(int fd, const std::string& name, std::string_view value) = 0;
    virtual bool RemoveAttribute(int fd, const std::string& name) = 0;
};

// The file system in use: the real one, unless another has been put in its place.
TFileSystem& FileSystem();
// The operating system's own.
TFileSystem& RealFileSystem();
// Puts `fileSystem` in place of the one in use (nullptr: the real one) and returns the one it
// replaced. Set before the calls it is to serve begin, never while a writer is at work.
TFileSystem* UseFileSystem(TFileSystem* fileSystem);

// The platform's calls that the file layer makes beside the seam: none of them writes a byte of
// a file, so no test needs to fail them. Each answers as the system does, with errno on failure.
//
// Reads up to `room` bytes at the descriptor's offset, or at `at` (which leaves the offset where
// it was): the count, 0 at the end, or -1 (EINTR where a signal came first).
long long ReadBytes(int fd, char* to, std::size_t room);
long long ReadBytesAt(int fd, char* to, std::size_t room, long long at);
// Makes a descriptor's reads wait for bytes again after TOpen::kNonBlocking.
bool SetBlocking(int fd);
// A second descriptor of the same open file.
int DuplicateDescriptor(int fd);
// Takes a lock on the open file that other processes see (and other open files of this one),
// without waiting: false (EAGAIN) when another holds one that conflicts. A live writer holds an
// exclusive one on its temporary file and its copy of old bytes; it goes with the descriptor.
bool TakeLock(int fd, bool exclusive);
// Where symbolic link `name` points, as a path usable from here; false when it is none.
bool ReadLink(const std::string& name, std::string& target);
// Whether this user may write the file `name` in `folder` (a file without write permission,
// a read-only one on Windows: EACCES).
bool MayWrite(int folder, const std::string& name, bool followLinks);
// Whether nothing in the folder held at `folder` may be renamed or removed, even where a file
// may be created (append-only or immutable): false where that descriptor cannot tell (its flags
// take one opened for reading), with errno.
bool FolderLocked(int folder, bool& locked);
// A path that reaches the folder held at `folder`, for calls that take paths; and its path from
// the root as it is named now, or `fallback`.
std::string HeldFolderPath(int folder);
std::string FolderPathFromRoot(int folder, const std::string& fallback);
// Makes folder `name` in `folder` (EEXIST when there is one).
bool MakeFolder(int folder, const std::string& name, unsigned mode);
// The names in the folder held at `folder`, "." and ".." left out.
bool ListFolder(int folder, std::vector<std::string>& names);
// The user this process acts for (0 on Windows, where files carry no owner's number), and
// whether it may write any file whatever its permissions (root).
unsigned CurrentUser();
bool ActsAsRoot();
// The folder the user's cache of this program is in, made if need be ("$XDG_CACHE_HOME/orvelin",
// "~/.cache/orvelin"; "%LOCALAPPDATA%\Orvelin"), else the temporary folder.
std::string UserCacheFolder();
// Whether TSync::FileSystem reaches every file written to the descriptor's file system; where it
// does not (Windows, whose volumes only an administrator may flush), each file is synced itself.
bool SyncsWholeFileSystem();
// Starts every file system's written bytes on their way to the disk, reporting nothing.
void SyncEverything();

} // namespace orvelin
