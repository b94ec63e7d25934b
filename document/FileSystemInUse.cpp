// The file system in use, on every platform: the real one (FileSystem.cpp's or
// FileSystemWindows.cpp's) unless another has been put in its place.
#include "document/FileSystem.h"

#include <atomic>

namespace orvelin {

namespace {

std::atomic<TFileSystem*>& InUse() {
    static std::atomic<TFileSystem*> inUse{&RealFileSystem()};
    return inUse;
}

} // namespace

TFileSystem& FileSystem() {
    return *InUse().load(std::memory_order_acquire);
}

TFileSystem* UseFileSystem(TFileSystem* fileSystem) {
    return InUse().exchange(fileSystem != nullptr ? fileSystem : &RealFileSystem(),
                            std::memory_order_acq_rel);
}

} // namespace orvelin
