#include "FileIO.h"

#include "FileErrors.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvelin {

TFileFaults& FileFaults() {
    static TFileFaults faults;
    return faults;
}

std::string ReadWholeFile(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw EFOpenError(path);
    struct FdCloser {
        int fd;
        ~FdCloser() { ::close(fd); }
    } closer{fd};

    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) throw EFOpenError(path);

    // Read to the end, whatever the size said: a file that grows while it is read gives a
    // longer prefix, never a torn buffer.
    std::string data;
    std::size_t size = 0;
    data.resize(S_ISREG(st.st_mode) && st.st_size > 0 ? static_cast<std::size_t>(st.st_size) + 1
                                                      : 64 * 1024);
    for (;;) {
        if (size == data.size()) data.resize(data.size() * 2);
        const ssize_t got = ::read(fd, data.data() + size, data.size() - size);
        if (got < 0) {
            if (errno == EINTR) continue;
            throw EReadError();
        }
        if (got == 0) break;
        size += static_cast<std::size_t>(got);
    }
    data.resize(size);
    return data;
}

TSafeFileWriter::TSafeFileWriter(const QString& path) : file_(std::make_unique<QSaveFile>(path)) {
    // Where the folder forbids a new file but the file itself may be written, write it in
    // place: the one case in which a failure can leave the file part-written.
    file_->setDirectWriteFallback(true);
    if (!file_->open(QIODevice::WriteOnly)) throw EFCreateError(path);
}

TSafeFileWriter::~TSafeFileWriter() {
    if (file_->isOpen()) file_->cancelWriting();
}

void TSafeFileWriter::Write(std::string_view bytes) {
    TFileFaults& faults = FileFaults();
    if (faults.failWriteAfterBytes >= 0 &&
        file_->pos() + static_cast<long long>(bytes.size()) > faults.failWriteAfterBytes) {
        // Write what fits, as a full disk would, then fail.
        const auto fits =
            static_cast<qint64>(std::max(0LL, faults.failWriteAfterBytes - file_->pos()));
        file_->write(bytes.data(), fits);
        throw EWriteError();
    }
    const char* p = bytes.data();
    qint64 left = static_cast<qint64>(bytes.size());
    while (left > 0) {
        const qint64 done = file_->write(p, left);
        if (done <= 0) throw EWriteError();
        p += done;
        left -= done;
    }
}

void TSafeFileWriter::Commit() {
    if (FileFaults().failCommit) throw EWriteError();
    if (!file_->commit()) throw EWriteError();
}

} // namespace orvelin
