#include "cli/FileWork.h"

#include "cli/FileAccess.h"
#include "cli/Quote.h"
#include "cli/Reporter.h"
#include "cli/Signals.h"
#include "cli/Utf8Path.h"
#include "codec/ScriptCodec.h"
#include "document/FileSystem.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>

namespace fs = std::filesystem;

namespace orvelin::conv {
namespace {

// Binary files are told by a NUL byte this early in them.
constexpr std::size_t kBinaryProbe = 8192;

std::string Plural(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string Counts(const TOptions& options, const TConversionReport& r) {
    std::string s = Plural(r.linesConverted, "line", "lines") + " converted";
    if (options.target == TTextTarget::Utf8)
        s += ", " + Plural(r.bytesDropped, "byte", "bytes") + " dropped";
    else
        s += ", " + Plural(r.charactersDropped, "character", "characters") + " dropped";
    if (r.breaksChanged > 0) s += ", " + Plural(r.breaksChanged, "break", "breaks") + " changed";
    return s;
}

// "4, 9", and " and 3 more" past the listed ones.
std::string Numbers(std::size_t count, const std::vector<std::size_t>& listed) {
    std::string s;
    for (std::size_t i = 0; i < listed.size(); ++i) {
        if (i > 0) s += ", ";
        s += std::to_string(listed[i]);
    }
    if (count > listed.size()) s += " and " + std::to_string(count - listed.size()) + " more";
    return s;
}

// "2 lines: 4, 9", and " and 3 more" past the listed ones.
std::string LineList(std::size_t count, const std::vector<std::size_t>& listed) {
    return Plural(count, "line", "lines") + ": " + Numbers(count, listed);
}

// A byte as 0x81, a code point as U+00E9.
std::string LossValue(const TOptions& options, char32_t value) {
    char text[16];
    if (options.target == TTextTarget::Utf8)
        std::snprintf(text, sizeof text, "0x%02X", static_cast<unsigned>(value));
    else
        std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(value));
    return text;
}

// "drops 3 bytes that stand for no character, on 2 lines: 0x81 0x8D on line 12, 0xFF on line
// 40", and " and 3 more" past the listed ones.
std::string Loss(const TOptions& options, const TConversionReport& r) {
    const bool utf8 = options.target == TTextTarget::Utf8;
    const std::size_t dropped = utf8 ? r.bytesDropped : r.charactersDropped;
    std::string s =
        "drops " +
        (utf8
             ? Plural(dropped, "byte that stands", "bytes that stand") + " for no character"
             : Plural(dropped, "character", "characters") + " that the ANSI form has no byte for") +
        ", on " + Plural(r.lossyLineCount, "line", "lines") + ":";
    for (std::size_t i = 0; i < r.losses.size(); ++i) {
        s += " " + LossValue(options, r.losses[i].value);
        const bool lineEnds = i + 1 == r.losses.size() || r.losses[i + 1].line != r.losses[i].line;
        if (lineEnds) {
            s += " on line " + std::to_string(r.losses[i].line);
            if (i + 1 < r.losses.size()) s += ",";
        }
    }
    if (dropped > r.losses.size())
        s += " and " + std::to_string(dropped - r.losses.size()) + " more";
    return s;
}

// The lines of well-formed UTF-8 that were taken as the ANSI form all the same.
std::string Ambiguous(const TOptions& options, const TConversionReport& r) {
    const std::string form = options.script == 0
                                 ? std::string("TIS-620")
                                 : "the " + std::string(ScriptName(options.script)) + " ANSI form";
    return "valid UTF-8 taken as " + form + ", on " +
           LineList(r.ambiguousLineCount, r.ambiguousLines);
}

void Say(TFileResult& result, TMessage::TKind kind, const std::string& path, std::string text) {
    result.messages.push_back({kind, path, std::move(text)});
}

void Listed(TFileResult& result, std::string line) {
    result.messages.push_back({TMessage::TKind::Listed, {}, std::move(line)});
}

// What the user is told of a failure of the safe writer to write `path`.
std::string WriteFailure(const EFileFailure& e, const std::string& path) {
    if (e.Step() == TFileStep::Changed) return "changed while converting: not converted";
    // A link under the name, which the writer was told not to follow.
    if (e.Error() == ELOOP) return "cannot write: " + LinkRefused(path);
    if (e.Step() == TFileStep::Read) return "cannot read: " + e.Reason();
    if (e.Step() == TFileStep::Create && e.Error() == 0) {
        // It would have to be written in place, which only --overwrite does.
        switch (e.Need()) {
        case TOverwriteNeed::FolderTakesNoFile:
            return "folder not writable: not converted (--overwrite writes it in place)";
        case TOverwriteNeed::SeveralNames:
            return "has other names (hard links): not converted (--overwrite writes it in "
                   "place, for every name)";
        case TOverwriteNeed::OwnerNotKept:
            return "its owner and group cannot be kept: not converted (--overwrite writes it in "
                   "place)";
        case TOverwriteNeed::AttributesNotKept:
            return "its extended attributes cannot be kept: not converted (--overwrite writes "
                   "it in place)";
        case TOverwriteNeed::None:
            break;
        }
    }
    return "cannot write: " + e.Reason();
}

// A failure to read the input, told apart from one to write the output.
class EReadFailure : public EAccessFailure {
public:
    using EAccessFailure::EAccessFailure;
};

// How a run's files reach the disk: left to the page cache where the run syncs their file
// systems once at its end, else each synced before it replaces its file.
TDurability RunDurability() {
    return SyncsWholeFileSystem() ? TDurability::NoSync : TDurability::Sync;
}

std::size_t ReadOrThrow(int fd, char* to, std::size_t room) {
    try {
        return ReadSome(fd, to, room);
    } catch (const EAccessFailure& e) {
        throw EReadFailure(e.what());
    }
}

// Thrown by a file's read when its first bytes hold a NUL: the stream stops before it has
// converted or written anything, since its first piece is read whole before it is converted.
struct EBinaryFile {};

// Reads a regular file for the stream: each read checks what falls in the first 8 KB for a
// NUL, and a read that comes short once the file's size is reached is its end, which saves the
// read that would say so (most files take one read).
class TFileReader {
public:
    TFileReader(int fd, long long size) : fd_(fd), size_(size) {}

    std::size_t operator()(char* to, std::size_t room) {
        if (ended_) return 0;
        const std::size_t n = ReadOrThrow(fd_, to, room);
        if (offset_ < static_cast<long long>(kBinaryProbe)) {
            const auto probe =
                std::min<std::size_t>(n, kBinaryProbe - static_cast<std::size_t>(offset_));
            if (std::memchr(to, 0, probe) != nullptr) throw EBinaryFile{};
        }
        offset_ += static_cast<long long>(n);
        ended_ = n < room && offset_ == size_;
        return n;
    }

private:
    int fd_;
    long long size_;
    long long offset_ = 0;
    bool ended_ = false;
};

} // namespace

void Tell(TReporter& reporter, const TMessage& message) {
    switch (message.kind) {
    case TMessage::TKind::Note:
        reporter.Note(message.path, message.text);
        break;
    case TMessage::TKind::Warning:
        reporter.Warning(message.path, message.text);
        break;
    case TMessage::TKind::Error:
        reporter.Error(message.path, message.text);
        break;
    case TMessage::TKind::Listed:
        reporter.Listed(message.text);
        break;
    }
}

TFileWorker::TFileWorker(const TOptions& options, std::size_t row, unsigned pieceThreads)
    : options_(options),
      stream_(TTextConverter(options.target, options.eol, row,
                             options.repair ? TRepairRule::Repair : TRepairRule::Report),
              pieceThreads) {}

void TFileWorker::Fail(TFileResult& result, const std::string& path, const std::string& text) {
    Say(result, TMessage::TKind::Error, path, text);
    result.outcome = TOutcome::Failed;
}

bool TFileWorker::Judge(const std::string& path, TFileResult& result) {
    result.noted = {report_.ambiguousLineCount, report_.repairableLineCount,
                    report_.unrepairableLineCount};
    if (report_.ambiguousLineCount > 0)
        Say(result, TMessage::TKind::Note, path, Ambiguous(options_, report_));
    if (report_.repairableLineCount > 0)
        Say(result, TMessage::TKind::Note, path,
            options_.repair
                ? "gives back " +
                      Plural(report_.repairableLineCount, "double-encoded line",
                             "double-encoded lines") +
                      ": " + Numbers(report_.repairableLineCount, report_.repairableLines)
                : Plural(report_.repairableLineCount, "line looks", "lines look") +
                      " double-encoded; --repair gives them back: " +
                      Numbers(report_.repairableLineCount, report_.repairableLines));
    if (report_.unrepairableLineCount > 0)
        Say(result, TMessage::TKind::Note, path,
            Plural(report_.unrepairableLineCount, "line looks", "lines look") +
                " double-encoded but lost bytes on the way, and cannot be given back: " +
                Numbers(report_.unrepairableLineCount, report_.unrepairableLines));
    if (!report_.Lossy()) return true;
    if (options_.strict) {
        Say(result, TMessage::TKind::Warning, path,
            "left untouched (--strict): " + Loss(options_, report_));
        result.outcome = TOutcome::Refused;
        return false;
    }
    Say(result, TMessage::TKind::Warning, path, Loss(options_, report_));
    return true;
}

TOutcome TFileWorker::Filter(TReporter& reporter, TNotedLines& noted) {
    TFileResult result;
    auto tell = [&] {
        for (const TMessage& m : result.messages) Tell(reporter, m);
        result.messages.clear();
        noted += result.noted;
        result.noted = {};
        return result.outcome;
    };
    // The result goes out as it is made; under --strict it is held until the whole input is
    // known to lose nothing, and with --check nothing goes out.
    held_.Clear();
    bool changed = false;
    try {
        changed = stream_.Run(
            [](char* to, std::size_t room) { return ReadOrThrow(STDIN_FILENO, to, room); },
            [&](std::string_view piece, bool) {
                if (options_.check) return;
                if (options_.strict)
                    held_.Append(piece);
                else
                    WriteStandardOutput(piece);
            },
            report_);
    } catch (const EStopped&) {
        return TOutcome::None;
    } catch (const EReadFailure& e) {
        Fail(result, "-", std::string("cannot read: ") + e.what());
        return tell();
    } catch (const EAccessFailure& e) {
        Fail(result, "-", std::string("cannot write: ") + e.what());
        return tell();
    }
    if (!Judge("-", result)) return tell();
    result.outcome = changed ? TOutcome::Changed : TOutcome::Unchanged;
    if (options_.check) {
        if (changed) Listed(result, "-: would change: " + Counts(options_, report_));
        return tell();
    }
    tell();
    if (options_.strict) {
        try {
            WriteStandardOutput(held_.View());
        } catch (const EAccessFailure& e) {
            Fail(result, "-", std::string("cannot write: ") + e.what());
        }
    }
    return tell();
}

TFileDescriptor TFileWorker::OpenInput(const TInput& input, TFileStatus& st, int& folder) {
    try {
        if (!input.noLinks) return OpenRegularFile(input.throughLink ? input.key : input.path, st);
        // A file a walk found is read, and replaced, within the folder the walk found it in,
        // reached without a link: the names on the way are not looked up again. Files of one
        // folder follow each other in a walk, and its descriptor serves them all.
        const fs::path path = PathOf(input.path);
        if (path.parent_path() != walkedFolderPath_ || walkedFolder_.Get() < 0) {
            walkedFolderPath_.clear();
            walkedFolder_ = OpenWalkedFolder(input.path, input.relative);
            walkedFolderPath_ = path.parent_path();
        }
        folder = walkedFolder_.Get();
        return OpenRegularFile(path.filename().string(), st, true, folder);
    } catch (const EAccessFailure& e) {
        throw EReadFailure(e.what());
    }
}

TFileWorker::TSource TFileWorker::OpenSource(const TInput& input) {
    TSource source;
    source.fd = OpenInput(input, source.st, source.folder);
    return source;
}

bool TFileWorker::Convert(const TSource& source, const TStreamWrite& write) {
    TFileReader reader(source.fd.Get(), source.st.size);
    const int fd = source.fd.Get();
    // The reads run on a thread of the stream's own, the writes on this one. Past a line that
    // could read as either, the rest of the file says how it is taken.
    return stream_.Run(std::ref(reader), write, report_, [&](std::uint64_t from) {
        try {
            return RestIsUtf8(fd, from, lookAhead_);
        } catch (const EAccessFailure& e) {
            throw EReadFailure(e.what());
        }
    });
}

void TFileWorker::File(const TInput& input, const std::string& target,
                       const std::function<bool()>& targetFree, TFileResult& result) {
    result.outcome = TOutcome::Failed; // until it is known
    const bool mirror = !target.empty() && !options_.check;
    try {
        if (options_.check)
            Check(input, result);
        else if (mirror)
            Mirror(input, target, targetFree, result);
        else
            InPlace(input, result);
    } catch (...) {
        TellFailure(input.path, mirror ? target : input.path, result);
    }
}

void TFileWorker::TellFailure(const std::string& path, const std::string& written,
                              TFileResult& result) {
    try {
        throw;
    } catch (const EStopped&) {
        result = {}; // given up: the run says so once, at its end
    } catch (const EStreamTextChanged&) {
        Fail(result, path, "changed while converting: not converted");
    } catch (const EBinaryFile&) {
        Say(result, TMessage::TKind::Note, path, "binary (a NUL byte in the first 8 KB), skipped");
        result.outcome = TOutcome::Skipped;
    } catch (const EReadFailure& e) {
        Fail(result, path, std::string("cannot read: ") + e.what());
    } catch (const EFileFailure& e) {
        Fail(result, written, WriteFailure(e, written));
    } catch (const EAccessFailure& e) {
        Fail(result, written, std::string("cannot write: ") + e.what());
    } catch (const std::exception& e) {
        Fail(result, path, e.what());
    }
}

void TFileWorker::Check(const TInput& input, TFileResult& result) {
    const TSource source = OpenSource(input);
    const bool changed = Convert(source, [](std::string_view, bool) {});
    if (!Judge(input.path, result)) return;
    result.outcome = changed ? TOutcome::Changed : TOutcome::Unchanged;
    if (changed) Listed(result, Quote(input.path) + ": would change: " + Counts(options_, report_));
}

void TFileWorker::InPlace(const TInput& input, TFileResult& result) {
    const std::string& path = input.path;
    // Kept open until the file has been replaced (see OpenRegularFile).
    const TSource source = OpenSource(input);
    const TFileStatus& st = source.st;
    // The file must still be the one read when it is replaced: lines appended meanwhile would
    // be lost. A file a walk found is replaced by its name in that folder.
    TWriteRules rules;
    rules.durability = RunDurability();
    rules.overwriteAllowed = options_.overwrite;
    rules.unchangedSince = &st;
    rules.followLinks = !input.noLinks;
    rules.folder = input.noLinks ? source.folder : -1;
    // The converter tells where a piece is the input's own bytes.
    TLazyReplace output(input.noLinks ? PathOf(path).filename().string() : path, source.fd.Get(),
                        true, rules);
    const bool changed =
        Convert(source, [&](std::string_view piece, bool same) { output.Write(piece, same); });
    if (!Judge(path, result)) return;
    if (!changed) {
        result.outcome = TOutcome::Unchanged;
        return;
    }
    output.Commit();
    // Root may write what its owner made read-only; the user should know it was.
    if (ActsAsRoot() && (st.mode & 0222) == 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", st.mode & 07777);
        Say(result, TMessage::TKind::Note, path,
            std::string("read-only (mode ") + mode + "), converted all the same as root");
    }
    // The file read is the one replaced (the writer follows the same links), so its file
    // system is the one written to.
    result.written = path;
    result.device = st.device;
    result.outcome = TOutcome::Changed;
    Listed(result, Quote(path) + ": converted: " + Counts(options_, report_));
}

void TFileWorker::Mirror(const TInput& input, const std::string& target,
                         const std::function<bool()>& targetFree, TFileResult& result) {
    const TSource source = OpenSource(input);
    const TFileStatus& st = source.st;
    const std::string name = PathOf(target).filename().string();
    // Everything goes through the descriptor of the folder the file goes to, reached from the
    // output folder without a link, and the file there is never a link: neither a link found
    // now nor one put there later is written through.
    const std::string outputFolder = PathOf(input.relative).parent_path().string();
    TFileDescriptor folderThere = OpenOutputFolder(options_.outputDir, outputFolder, false);
    TFileDescriptor present;
    TFileStatus old;
    bool existed = false;
    if (folderThere.Get() >= 0) {
        present = TFileDescriptor(RealFileSystem().Open(
            folderThere.Get(), name, TOpen::kRead | TOpen::kNonBlocking | TOpen::kNoFollow));
        if (present.Get() < 0 && errno == ELOOP)
            return Fail(result, target, "cannot write: " + LinkRefused(target));
        existed = present.Get() >= 0 && RealFileSystem().Stat(present.Get(), old) &&
                  old.Is(TFileKind::Regular);
        if (!existed) present.Close();
    }
    if (existed && old.device == st.device && old.identity == st.identity)
        return Fail(result, target, "cannot write: it is the input itself: not written");
    // The file there must still be the one compared when it is replaced; a new one gets the
    // input's permission bits.
    TWriteRules rules;
    rules.durability = RunDurability();
    rules.overwriteAllowed = options_.overwrite;
    rules.unchangedSince = existed ? &old : nullptr;
    rules.followLinks = false;
    rules.folder = folderThere.Get();
    rules.modeFrom = &st;
    // The file there is compared with as the pieces come, and replaced at the first difference.
    TLazyReplace output(name, present.Get(), false, rules);
    bool madeFolders = folderThere.Get() >= 0;
    const auto makeFolders = [&] {
        if (madeFolders) return;
        folderThere = OpenOutputFolder(options_.outputDir, outputFolder, true);
        output.SetFolder(folderThere.Get());
        madeFolders = true;
    };
    Convert(source, [&](std::string_view piece, bool same) {
        makeFolders();
        output.Write(piece, same);
    });
    if (!Judge(input.path, result)) return;
    if (!targetFree()) {
        output.Discard();
        return Fail(result, target,
                    "cannot write: " + Quote(input.path) + " goes to the same place");
    }
    if (!output.Differs()) {
        result.outcome = TOutcome::Unchanged;
        return;
    }
    makeFolders();
    output.Commit();
    result.outcome = TOutcome::Written;
    // The file is in the folder held, so on that folder's file system.
    if (TFileStatus there; RealFileSystem().Stat(folderThere.Get(), there)) {
        result.written = target;
        result.device = there.device;
    }
    Listed(result,
           Quote(input.path) + ": written to " + Quote(target) + ": " + Counts(options_, report_));
}

} // namespace orvelin::conv
