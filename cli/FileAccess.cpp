#include "FileAccess.h"

#include "document/FileErrors.h"
#include "document/FileIO.h"

#include <QByteArray>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <unistd.h>
#include <utility>

namespace orvelin::conv {
namespace {

std::string Reason(int error) {
    return std::strerror(error);
}

// Reads from fd to its end, appending to data[size..]; `expected` is the size the file said it
// had (-1 if unknown): a read that falls short of the buffer there is taken as the end.
std::string ReadToEnd(int fd, std::string& data, long long expected) {
    std::size_t size = 0;
    if (data.size() < 64) data.resize(64);
    for (;;) {
        if (size == data.size()) data.resize(data.size() * 2);
        const ssize_t got = ::read(fd, data.data() + size, data.size() - size);
        if (got < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            data.clear();
            return Reason(error);
        }
        if (got == 0) break;
        size += static_cast<std::size_t>(got);
        if (size < data.size() && static_cast<long long>(size) == expected) break;
    }
    data.resize(size);
    return {};
}

// Why the safe writer could create neither a temporary file beside `path` nor the file itself.
std::string WhyNoFileThere(const std::string& path) {
    struct stat st {};
    const bool exists = ::stat(path.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) return Reason(EISDIR);
    const std::size_t slash = path.find_last_of('/');
    const std::string parent = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : path.substr(0, slash);
    struct stat pst {};
    if (::stat(parent.c_str(), &pst) != 0) return Reason(errno);
    if (!S_ISDIR(pst.st_mode)) return Reason(ENOTDIR);
    if (exists && ::access(path.c_str(), W_OK) != 0) return Reason(errno);
    if (::access(parent.c_str(), W_OK) != 0) return Reason(errno);
    return "cannot create a temporary file beside it";
}

} // namespace

TConvFaults& ConvFaults() {
    static TConvFaults faults;
    return faults;
}

TFileDescriptor& TFileDescriptor::operator=(TFileDescriptor&& other) noexcept {
    if (this != &other) {
        Close();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

void TFileDescriptor::Close() noexcept {
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

std::string ReadRegularFile(const std::string& path, std::string& data, struct stat& st,
                            TFileDescriptor* keepOpen) {
    // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused below.
    TFileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (fd.get() < 0) return Reason(errno);
    if (::fstat(fd.get(), &st) != 0) return Reason(errno);
    if (S_ISDIR(st.st_mode)) return Reason(EISDIR);
    if (!S_ISREG(st.st_mode)) return "not a regular file";
    // One byte more than the file has, so that the first read already meets the end.
    data.resize(static_cast<std::size_t>(st.st_size) + 1);
    std::string error = ReadToEnd(fd.get(), data, static_cast<long long>(st.st_size));
    if (error.empty() && keepOpen != nullptr) *keepOpen = std::move(fd);
    return error;
}

std::string ReadStandardInput(std::string& data) {
    struct stat st {};
    long long expected = -1;
    if (::fstat(STDIN_FILENO, &st) == 0 && S_ISREG(st.st_mode)) {
        const off_t at = ::lseek(STDIN_FILENO, 0, SEEK_CUR);
        if (at >= 0 && at <= st.st_size) expected = static_cast<long long>(st.st_size - at);
    }
    data.resize(expected >= 0 ? static_cast<std::size_t>(expected) + 1 : 64 * 1024);
    return ReadToEnd(STDIN_FILENO, data, expected);
}

std::string WriteStandardOutput(std::string_view bytes) {
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t done = ::write(STDOUT_FILENO, p, left);
        if (done < 0) {
            if (errno == EINTR) continue;
            return Reason(errno);
        }
        p += done;
        left -= static_cast<std::size_t>(done);
    }
    return {};
}

std::string WriteFileSafely(const std::string& path, std::string_view bytes) {
    // The writer takes a QString, which holds UTF-8 names only: any other name would reach
    // the file system as another file's name.
    const QByteArray raw(path.data(), static_cast<qsizetype>(path.size()));
    const QString name = QFile::decodeName(raw);
    if (QFile::encodeName(name) != raw) return "the file name is not valid UTF-8";
    std::unique_ptr<TSafeFileWriter> writer;
    try {
        writer = std::make_unique<TSafeFileWriter>(name, TDurability::NoSync);
    } catch (const EFCreateError&) {
        return WhyNoFileThere(path);
    }
    // errno is taken in the handler, before the writer's clean-up can change it.
    int error = 0;
    try {
        errno = 0;
        writer->Write(bytes);
        writer->Commit();
        return {};
    } catch (const EWriteError&) {
        error = errno;
    }
    return error != 0 ? Reason(error) : "write failed";
}

TWrittenFileSystems::~TWrittenFileSystems() {
    for (const TFileSystem& fs : systems_) ::close(fs.fd);
}

void TWrittenFileSystems::Add(const std::string& path, dev_t device) {
    for (const TFileSystem& fs : systems_)
        if (fs.device == device) return;
    // The file itself, or else its folder (a file may be write-only, a folder unreadable).
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        const std::size_t slash = path.find_last_of('/');
        const std::string parent = slash == std::string::npos ? "."
                                   : slash == 0               ? "/"
                                                              : path.substr(0, slash);
        fd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    if (fd < 0) {
        syncAll_ = true;
        return;
    }
    systems_.push_back({device, fd, path});
}

std::vector<TWrittenFileSystems::TFailure> TWrittenFileSystems::Sync() {
    std::vector<TFailure> failures;
    for (const TFileSystem& fs : systems_) {
        // syncfs() also reports the write-back errors met since `fd` was opened (Linux 5.8 on).
        int error = ::syncfs(fs.fd) == 0 ? 0 : errno;
        if (ConvFaults().syncError != 0) error = ConvFaults().syncError;
        if (error != 0) failures.push_back({fs.path, Reason(error)});
        ::close(fs.fd);
    }
    systems_.clear();
    if (std::exchange(syncAll_, false)) ::sync(); // reports nothing, but the best there is
    return failures;
}

} // namespace orvelin::conv
