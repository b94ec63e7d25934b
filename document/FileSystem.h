// The calls to the file system that the reader, the two writers and the journal of overwrites
// make, behind one interface: the POSIX one in FileSystem.cpp is the program's, and another
// platform's file layer, or a test's double that fails a chosen call, takes its place here.
//
// Every call answers as the system does: a descriptor or -1, true or false, with errno set on
// failure. Names are byte strings; a name is taken from `folder` (kHere: the working folder)
// unless it starts with '/'.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

namespace orvelin {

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

    // Opens a file that is there; `flags` as open(2) takes them, without O_CREAT.
    virtual int Open(int folder, const std::string& name, int flags) = 0;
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

    virtual bool Stat(int fd, struct stat& st) = 0;
    // Without `followLinks`, a symbolic link under the name is looked at itself.
    virtual bool StatAt(int folder, const std::string& name, struct stat& st, bool followLinks) = 0;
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

} // namespace orvelin
