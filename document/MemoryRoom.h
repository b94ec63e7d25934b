// How much memory a command can still take: what the system has available (its free memory,
// the caches it can drop, and free swap), bounded by the process's own address-space limit
// (`ulimit -v`). Open asks before it reads a file and before it fills the editor, so that a
// file too big for memory fails with a message, the editor as it was.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace orvelin {

// The bytes this process can still allocate, or nothing where the system does not say.
std::optional<std::uint64_t> AvailableMemory();

// "1.5 GB", "830 MB", "12 KB": a size as a person reads it, in powers of 1000.
std::string ReadableSize(std::uint64_t bytes);

} // namespace orvelin
