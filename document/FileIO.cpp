#include "document/FileIO.h"

#include "document/FileDescriptor.h"
#include "document/FileSystem.h"
#include "document/FileWriter.h"
#include "document/MemoryRoom.h"
#include "document/OverwriteWriter.h"
#include "document/ReplaceWriter.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <unistd.h>
#include <utility>

namespace orvelin {

bool WriteAll(int fd, std::string_view bytes) {
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        // At most 1 GB a call: Windows' write() takes an unsigned int.
        const ssize_t done =
            ::write(fd, p, static_cast<unsigned>(std::min(left, std::size_t{1} << 30)));
        if (done < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (done == 0) {
            errno = ENOSPC;
            return false;
        }
        p += done;
        left -= static_cast<std::size_t>(done);
    }
    return true;
}

bool PreadAll(int fd, char* p, std::size_t n, long long at) {
    while (n > 0) {
        const long long got = ReadBytesAt(fd, p, n, at);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            if (got == 0) errno = EIO; // the file is shorter than it was
            return false;
        }
        p += got;
        n -= static_cast<std::size_t>(got);
        at += got;
    }
    return true;
}

EFileFailure::EFileFailure(TFileStep step, int error, std::string path, std::string detail,
                           TOverwriteNeed need)
    : std::runtime_error(error != 0 ? std::strerror(error) : detail), step_(step), error_(error),
      path_(std::move(path)), detail_(std::move(detail)), need_(need) {}

std::string EFileFailure::Reason() const {
    if (error_ == 0) return detail_;
    std::string reason = std::strerror(error_);
    if (!detail_.empty()) reason += "; " + detail_;
    return reason;
}

namespace {

// What a file that is not a regular one is, for the message that refuses it.
std::string NotARegularFile(TFileKind what) {
    const char* kind = what == TFileKind::Pipe     ? "a named pipe"
                       : what == TFileKind::Device ? "a device"
                       : what == TFileKind::Socket ? "a socket"
                                                   : "a special file";
    return std::string("it is not a regular file (") + kind + ")";
}

[[noreturn]] void TooBigToRead(const std::string& path, std::uint64_t size,
                               std::optional<std::uint64_t> room) {
    throw EFileFailure(
        TFileStep::Open, ENOMEM, path,
        "it is too big: " + ReadableSize(size) +
            (room ? ", with " + ReadableSize(*room) + " of memory available" : std::string()));
}

} // namespace

std::string ReadWholeFile(const std::string& path) {
    // O_NONBLOCK: opening a named pipe must not wait for a writer; it is refused below, as is
    // every file that is not a regular one (a device such as /dev/zero never ends).
    const TFileDescriptor file(
        FileSystem().Open(TFileSystem::kHere, path, TOpen::kRead | TOpen::kNonBlocking));
    const int fd = file.Get();
    if (fd < 0) throw EFileFailure(TFileStep::Open, errno, path);

    TFileStatus st;
    if (!FileSystem().Stat(fd, st)) throw EFileFailure(TFileStep::Open, errno, path);
    if (st.Is(TFileKind::Folder)) throw EFileFailure(TFileStep::Open, EISDIR, path);
    if (!st.Is(TFileKind::Regular))
        throw EFileFailure(TFileStep::Open, 0, path, NotARegularFile(st.kind));
    // A regular file's reads wait for its bytes, as they should.
    if (!SetBlocking(fd)) throw EFileFailure(TFileStep::Open, errno, path);
    // A file larger than the memory left is refused before a byte of it is read.
    if (st.size > 0) {
        const std::optional<std::uint64_t> room = AvailableMemory();
        if (room && static_cast<std::uint64_t>(st.size) > *room)
            TooBigToRead(path, static_cast<std::uint64_t>(st.size), room);
    }

    // The file as it stood when it was opened: it is read up to the size it had then, never
    // chasing its end, so that a file appended to as fast as it is read (a log being written)
    // still gives an end, and what is read is a prefix of the file whatever comes after. Where
    // the size says nothing (0: empty, or made up as it is read, as under /proc) the file is
    // read to its end; one that reports a size once bytes have come is read up to that size.
    // A file cut short while it is read gives what was there up to the cut, and nothing past
    // it: a read that overlaps the cut may hand out zeros in place of the bytes cut off, up to
    // the old end.
    constexpr std::size_t kUnknown = std::numeric_limits<std::size_t>::max();
    std::size_t limit = st.size > 0 ? static_cast<std::size_t>(st.size) : kUnknown;
    std::string data;
    std::size_t size = 0;
    try {
        data.resize(limit != kUnknown ? limit : std::size_t{64} * 1024);
        while (size < limit) {
            if (size == data.size()) data.resize(std::min(limit, data.size() * 2));
            const long long got =
                ReadBytes(fd, data.data() + size, std::min(limit, data.size()) - size);
            if (got < 0) {
                if (errno == EINTR) continue;
                throw EFileFailure(TFileStep::Read, errno, path);
            }
            if (got == 0) break;
            size += static_cast<std::size_t>(got);
            if (limit == kUnknown && RealFileSystem().Stat(fd, st) && st.size > 0)
                limit = std::max(size, static_cast<std::size_t>(st.size));
        }
    } catch (const std::bad_alloc&) {
        TooBigToRead(path, std::max<std::uint64_t>(size, data.size()), AvailableMemory());
    }
    if (limit != kUnknown && RealFileSystem().Stat(fd, st) &&
        static_cast<std::size_t>(st.size) < size)
        size = static_cast<std::size_t>(st.size);
    data.resize(size);
    return data;
}

TSafeFileWriter::TSafeFileWriter(std::string path, TWriteRules rules)
    : target_(std::make_unique<TWriteTarget>()) {
    TWriteTarget& target = *target_;
    target.path = std::move(path);
    target.rules = rules;
    FindTarget(target);
    need_ = NeedBeforeTemporary(target);
    if (need_ == TOverwriteNeed::None) {
        auto replace = std::make_unique<TReplaceWriter>(target);
        need_ = replace->Start();
        if (need_ == TOverwriteNeed::None) {
            writer_ = std::move(replace);
            return;
        }
    } // a temporary file made before the need showed goes with its writer
    if (!target.exists) target.Fail(TFileStep::Create, EACCES, NeedText(need_), need_);
    if (!rules.overwriteAllowed) target.Fail(TFileStep::Create, 0, NeedText(need_), need_);
    writer_ = std::make_unique<TOverwriteWriter>(target, need_);
}

TSafeFileWriter::~TSafeFileWriter() = default;

void TSafeFileWriter::Write(std::string_view bytes) {
    if (!writer_) target_->Fail(TFileStep::Write, EBADF, {}, need_); // committed, or failed
    try {
        writer_->Write(bytes);
    } catch (...) {
        writer_.reset(); // a failed write ends the writer: what it wrote is never committed
        throw;
    }
}

void TSafeFileWriter::Commit() {
    if (!writer_) target_->Fail(TFileStep::Replace, EBADF, {}, need_); // committed, or failed
    try {
        writer_->Commit();
    } catch (...) {
        writer_.reset();
        throw;
    }
    writer_.reset();
}

} // namespace orvelin
