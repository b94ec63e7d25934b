#include "document/OverwriteWriter.h"

#include "document/FileSystem.h"
#include "document/OverwriteJournal.h"

#include <algorithm>
#include <cerrno>
#include <random>
#include <string>

namespace orvelin {
namespace {

// Names tried for a file in the spool where the system offers none without a name.
constexpr int kSpoolAttempts = 100;

// A file in `folder` without a name, or else one whose name is gone at once: for bytes that
// are nobody else's business and must not outlive the process. -1 with errno.
int AnonymousFile(const std::string& folder) {
    TFileSystem& fs = FileSystem();
    const TFileDescriptor dir(fs.Open(TFileSystem::kHere, folder, TOpen::kRead | TOpen::kFolder));
    if (dir.Get() < 0) return -1;
    const int fd = fs.CreateUnnamed(dir.Get(), 0600);
    if (fd >= 0) return fd;
    thread_local std::mt19937_64 random{std::random_device{}()};
    for (int i = 0; i < kSpoolAttempts; ++i) {
        const std::string name = ".orvelin-spool-" + std::to_string(random());
        const int named = fs.CreateNew(dir.Get(), name, 0600, true);
        if (named >= 0) {
            fs.Remove(dir.Get(), name);
            return named;
        }
        if (errno != EEXIST) break;
    }
    return -1;
}

} // namespace

TOverwriteWriter::TOverwriteWriter(const TWriteTarget& target, TOverwriteNeed need)
    : target_(target), need_(need) {
    // Read and written: the old bytes are copied out before they are written over.
    file_ = TFileDescriptor(
        FileSystem().Open(target_.folder.Get(), target_.name,
                          TOpen::kReadWrite | (target_.FollowsLinks() ? 0 : TOpen::kNoFollow)));
    if (file_.Get() < 0) Fail(TFileStep::Create, errno, NeedText(need_));
    // The file looked at before, not one put under its name since.
    if (TFileStatus opened; !FileSystem().Stat(file_.Get(), opened) ||
                            opened.device != target_.old.device ||
                            opened.identity != target_.old.identity)
        Fail(TFileStep::Changed, 0, "changed while converting");
    const std::string spool = detail::SpoolFolder();
    gathered_ = TFileDescriptor(AnonymousFile(spool));
    if (gathered_.Get() < 0)
        Fail(TFileStep::Create, errno,
             std::string(NeedText(need_)) + ", and no room for the new bytes could be had in " +
                 spool);
}

void TOverwriteWriter::Fail(TFileStep step, int error, std::string detail) const {
    target_.Fail(step, error, std::move(detail), need_);
}

// A failed write ends the writer: what it wrote is never committed.
void TOverwriteWriter::Write(std::string_view bytes) {
    if (!FileSystem().Write(gathered_.Get(), bytes))
        Fail(TFileStep::Write, errno, "the file is as it was");
    written_ += static_cast<long long>(bytes.size());
}

void TOverwriteWriter::Commit() {
    CheckUnchanged(target_, file_.Get(), need_);
    TFileSystem& fs = FileSystem();
    const int file = file_.Get();
    const std::string why = NeedText(need_);
    TFileStatus now;
    if (!fs.Stat(file, now)) Fail(TFileStep::Write, errno, why + "; the file is as it was");
    const long long oldSize = now.size, newSize = written_;

    // 1. A copy of the old bytes outside the folder, on the disk before anything is written,
    // locked for as long as this writer is at work.
    TOverwriteJournal journal;
    const std::string where = FolderPathFromRoot(target_.folder.Get(), target_.folderPath);
    const bool endsInSeparator =
        !where.empty() &&
        std::string_view(kPathSeparators).find(where.back()) != std::string_view::npos;
    if (!journal.Begin(file, now, where + (endsInSeparator ? "" : kPathSeparator) + target_.name,
                       target_.name))
        Fail(TFileStep::Write, errno,
             why + ", and no copy of the old file could be made in " + journal.Spool() +
                 "; the file is as it was");
    // Another program that wrote the file while it was copied: the copy is not its old bytes.
    if (TFileStatus copied; !fs.Stat(file, copied) || !SameFile(now, copied)) {
        journal.Drop();
        Fail(TFileStep::Changed, 0, "changed while converting");
    }

    // 2. Room for the new bytes, so that a full disk fails before the file is touched.
    if (newSize > oldSize && !fs.Reserve(file, newSize)) {
        const int error = errno;
        journal.Drop();
        Fail(TFileStep::Write, error,
             why + ", and there is no room for the new bytes; the file is as it was");
    }

    // 3. The file is marked as the one this copy belongs to (where it takes the mark), and
    // after every step its size and change time go into the copy: a later run puts the copy
    // back only into this file as this writer left it.
    journal.Mark(file);
    TFileStatus st;
    bool written = journal.Record(file, st) && journal.Sync();
    // Another writer that came in: the file is neither old nor new; it stays as it is, and the
    // copy stays for the user, never to be put back by itself.
    const auto changedMeanwhile = [&] {
        journal.Poison(file);
        Fail(TFileStep::Changed, 0,
             why +
                 ", so the file was written in place, and another program changed it while it "
                 "was written; the file is left as it is, and its old bytes are kept in " +
                 journal.Path());
    };

    // 4. The new bytes over the old ones, a piece at a time, cut to their length and synced.
    // The file's size shows a write of anyone else's that changes it (an append).
    std::string buffer(std::size_t{1} << 20, '\0');
    int error = 0;
    for (long long at = 0; written && at < newSize;) {
        const auto n = static_cast<std::size_t>(
            std::min<long long>(newSize - at, static_cast<long long>(buffer.size())));
        if (!PreadAll(gathered_.Get(), buffer.data(), n, at)) {
            written = false;
            break;
        }
        const bool ok = fs.WriteAt(file, std::string_view(buffer.data(), n), at);
        error = errno;
        if (!journal.Record(file, st)) {
            written = false;
            break;
        }
        // A write that failed part-way may have written any part of its piece.
        const long long end = at + static_cast<long long>(n);
        if (ok ? st.size != std::max(oldSize, end)
               : st.size < std::max(oldSize, at) || st.size > std::max(oldSize, end))
            changedMeanwhile();
        if (!ok) {
            written = false;
            break;
        }
        at = end;
    }
    if (written) {
        written =
            fs.Truncate(file, newSize) && fs.Sync(file, TSync::Data) && journal.Record(file, st);
        if (!written) error = errno;
    }
    if (written) {
        // Still the file written: its length, and its mark.
        if (st.size != newSize || (journal.Marked() && !journal.CarriesMark(file)))
            changedMeanwhile();
        journal.Finish(file);
        return;
    }
    if (error == 0) error = errno;
    // 5. Failed part-way: the old bytes go back.
    if (journal.PutBack(file)) {
        journal.Finish(file);
        Fail(TFileStep::Write, error,
             why + ", so the file was written in place; the old file was put back");
    }
    journal.Record(file, st); // as this writer leaves it, for the run that puts the copy back
    journal.Sync();
    Fail(TFileStep::Write, error,
         why +
             ", so the file was written in place; the old file could not be put back: its "
             "copy is " +
             journal.Path());
}

} // namespace orvelin
