// What the converter's tests look at and set on files, the same way on every platform: a
// file's status as the file layer reads it (document/FileSystem.h), its mode, owner and kind
// where the platform has them. What only POSIX has fails here on Windows, and the tests that
// need it skip there with ORVELIN_POSIX_ONLY.
#pragma once

#include "document/FileSystem.h"

#include <filesystem>
#include <string>
#include <system_error>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace orvelin::test {

#ifdef _WIN32
inline constexpr bool kPosixFiles = false;
#else
inline constexpr bool kPosixFiles = true;
#endif

// The status of `path` itself (a link is not followed), as the converter reads it; a status
// of all zeros where there is no such file.
inline TFileStatus StatusOf(const std::filesystem::path& path) {
    TFileStatus st;
    if (!RealFileSystem().StatAt(TFileSystem::kHere, path.string(), st, false)) return {};
    return st;
}

inline long long Nanoseconds(const TFileTime& t) {
    return t.seconds * 1000000000LL + t.nanoseconds;
}

// Sets the permission bits (07777) of `path`. On Windows only the owner's write bit counts:
// without it the file is read-only.
inline bool SetMode(const std::filesystem::path& path, unsigned mode) {
#ifdef _WIN32
    std::error_code ec;
    std::filesystem::permissions(path, static_cast<std::filesystem::perms>(mode & 0777), ec);
    return !ec;
#else
    return ::chmod(path.c_str(), static_cast<mode_t>(mode)) == 0;
#endif
}

// The mode StatusOf gives back for a file set to `mode`: the same on POSIX; on Windows the
// file layer's two (0600, or 0400 for a read-only file).
inline unsigned ModeAsKept(unsigned mode) {
#ifdef _WIN32
    return (mode & 0200) != 0 ? 0600u : 0400u;
#else
    return mode;
#endif
}

// Whether this process is root, which owns files as others and writes what is read-only; never
// on Windows.
inline bool RunsAsRoot() {
#ifdef _WIN32
    return false;
#else
    return ::geteuid() == 0;
#endif
}

// Gives `path` to another user and group (root only); false on Windows, which has no such
// owners.
inline bool SetOwner(const std::filesystem::path& path, unsigned user, unsigned group) {
#ifdef _WIN32
    (void)path, (void)user, (void)group;
    return false;
#else
    return ::chown(path.c_str(), user, group) == 0;
#endif
}

// Makes a named pipe (FIFO) at `path`; false on Windows, whose pipes have no place among files.
inline bool MakeFifo(const std::filesystem::path& path) {
#ifdef _WIN32
    (void)path;
    return false;
#else
    return ::mkfifo(path.c_str(), 0644) == 0;
#endif
}

} // namespace orvelin::test

// Ends the test on Windows with `reason`, where what it checks is POSIX's alone (symbolic links
// made by the test, modes, owners, FIFOs, signals).
#define ORVELIN_POSIX_ONLY(reason)                                                                 \
    if (!::orvelin::test::kPosixFiles) GTEST_SKIP() << (reason)
