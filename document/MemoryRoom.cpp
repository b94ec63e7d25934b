/*
 * Estimates how many bytes the process can still allocate, and turns byte counts into short text.
 * On Windows one system call gives both figures, and the smaller wins. Elsewhere free memory plus
 * swap from /proc/meminfo is capped by what RLIMIT_AS leaves beyond the size already mapped. A
 * source that cannot be read is left out, so the answer is empty only when none gives a figure.
 */
#include "document/MemoryRoom.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace orvelin {

#ifdef _WIN32

std::optional<std::uint64_t> AvailableMemory() {
    // What the system can still commit (memory and page file), within the address space left.
    MEMORYSTATUSEX status{};
    // The call fails unless the structure's size is set first.
    status.dwLength = sizeof status;
    if (!::GlobalMemoryStatusEx(&status)) return std::nullopt;
    return std::min<std::uint64_t>(status.ullAvailPageFile, status.ullAvailVirtual);
}

#else

namespace {

// A "Name:   123 kB" field of /proc/meminfo, in bytes.
std::optional<std::uint64_t> MemInfoField(const std::string& text, const std::string& name) {
    const std::size_t at = text.find("\n" + name + ":");
    if (at == std::string::npos) return std::nullopt;
    unsigned long long kib = 0;
    // The 2 skips the line break and the colon; %llu passes over the padding spaces itself.
    if (std::sscanf(text.c_str() + at + name.size() + 2, "%llu", &kib) != 1) return std::nullopt;
    return static_cast<std::uint64_t>(kib) * 1024;
}

// The process's mapped size now, from /proc/self/statm (pages).
std::optional<std::uint64_t> MappedNow() {
    std::ifstream statm("/proc/self/statm");
    unsigned long long pages = 0;
    if (!(statm >> pages)) return std::nullopt;
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(::getpagesize());
}

} // namespace

std::optional<std::uint64_t> AvailableMemory() {
    std::optional<std::uint64_t> room;
    std::ifstream meminfo("/proc/meminfo");
    if (meminfo) {
        // The leading line break lets every field be found as "\nName:".
        const std::string text = "\n" + std::string(std::istreambuf_iterator<char>(meminfo), {});
        const std::optional<std::uint64_t> available = MemInfoField(text, "MemAvailable");
        if (available) room = *available + MemInfoField(text, "SwapFree").value_or(0);
    }
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        const std::uint64_t cap = limit.rlim_cur;
        const std::uint64_t used = MappedNow().value_or(0);
        // Both are unsigned: without the test, a mapped size above the limit would wrap to a huge
        // room.
        const std::uint64_t left = cap > used ? cap - used : 0;
        // Without a meminfo figure the limit alone is the answer.
        room = room ? std::min(*room, left) : left;
    }
    return room;
}

#endif

std::string ReadableSize(std::uint64_t bytes) {
    const char* const units[] = {"bytes", "KB", "MB", "GB", "TB", "PB"};
    double size = static_cast<double>(bytes);
    std::size_t unit = 0;
    // The second test keeps the index inside the table, so the largest 64-bit count prints as
    // "18447 PB".
    while (size >= 1000 && unit + 1 < std::size(units)) {
        size /= 1000;
        ++unit;
    }
    char text[32];
    // Below 10 one decimal is kept: 1536000 is divided twice to 1.536 and gives "1.5 MB", while
    // 12300 gives "12 KB".
    if (unit == 0)
        std::snprintf(text, sizeof text, "%llu bytes", static_cast<unsigned long long>(bytes));
    else
        std::snprintf(text, sizeof text, size < 10 ? "%.1f %s" : "%.0f %s", size, units[unit]);
    return text;
}

} // namespace orvelin
