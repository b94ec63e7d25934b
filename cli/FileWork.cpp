#include "FileWork.h"

#include "FileAccess.h"
#include "Reporter.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <filesystem>
#include <sys/stat.h>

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
    if (options.target == TTarget::Utf8)
        s += ", " + Plural(r.bytesDropped, "byte", "bytes") + " dropped";
    else
        s += ", " + Plural(r.foreignBytes, "foreign byte", "foreign bytes");
    if (r.breaksChanged > 0) s += ", " + Plural(r.breaksChanged, "break", "breaks") + " changed";
    return s;
}

std::string Loss(const TOptions& options, const TConversionReport& r) {
    std::string s = options.target == TTarget::Utf8
                        ? "drops " +
                              Plural(r.bytesDropped, "byte that stands", "bytes that stand") +
                              " for no character"
                        : "foreign to the " + std::string(ScriptName(options.script)) +
                              " row: " + Plural(r.foreignBytes, "byte", "bytes");
    s += ", on " + Plural(r.lossyLineCount, "line", "lines") + ": ";
    for (std::size_t i = 0; i < r.lossyLines.size(); ++i) {
        if (i > 0) s += ", ";
        s += std::to_string(r.lossyLines[i]);
    }
    if (r.lossyLineCount > r.lossyLines.size())
        s += " and " + std::to_string(r.lossyLineCount - r.lossyLines.size()) + " more";
    return s;
}

void Say(TFileResult& result, TMessage::TKind kind, const std::string& path, std::string text) {
    result.messages.push_back({kind, path, std::move(text)});
}

void Listed(TFileResult& result, std::string line) {
    result.messages.push_back({TMessage::TKind::Listed, {}, std::move(line)});
}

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

TFileWorker::TFileWorker(const TOptions& options)
    : options_(options), converter_(options.target, options.eol, options.script) {}

void TFileWorker::Fail(TFileResult& result, const std::string& path, const std::string& text) {
    Say(result, TMessage::TKind::Error, path, text);
    result.outcome = TOutcome::Failed;
}

// Converts `in_` into `out_`; false when --strict refuses it. Reports the loss either way.
bool TFileWorker::Convert(const std::string& path, TFileResult& result) {
    converter_.Convert(in_, out_, report_);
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

TOutcome TFileWorker::Filter(TReporter& reporter) {
    TFileResult result;
    // The loss comes before the converted bytes, as the user would expect on one terminal.
    auto tell = [&] {
        for (const TMessage& m : result.messages) Tell(reporter, m);
        result.messages.clear();
        return result.outcome;
    };
    if (const std::string error = ReadStandardInput(in_); !error.empty()) {
        Fail(result, "-", "cannot read: " + error);
        return tell();
    }
    if (!Convert("-", result)) return tell();
    result.outcome = report_.changed ? TOutcome::Changed : TOutcome::Unchanged;
    if (options_.check) {
        if (report_.changed) Listed(result, "-: would change: " + Counts(options_, report_));
        return tell();
    }
    tell();
    if (const std::string error = WriteStandardOutput(out_); !error.empty())
        Fail(result, "-", "cannot write: " + error);
    return tell();
}

void TFileWorker::File(const TInput& input, const std::string& target,
                       const std::function<bool()>& targetFree, TFileResult& result) {
    const std::string& path = input.path;
    try {
        struct stat st {};
        // Kept open until the file has been replaced (see ReadRegularFile).
        TFileDescriptor source;
        result.outcome = TOutcome::Failed; // until it is known
        if (const std::string error = ReadRegularFile(path, in_, st, &source); !error.empty())
            return Fail(result, path, "cannot read: " + error);
        if (std::memchr(in_.data(), 0, std::min(in_.size(), kBinaryProbe)) != nullptr) {
            Say(result, TMessage::TKind::Note, path,
                "binary (a NUL byte in the first 8 KB), skipped");
            result.outcome = TOutcome::Skipped;
            return;
        }
        if (!Convert(path, result)) return;

        if (options_.check) {
            if (report_.changed) {
                result.outcome = TOutcome::Changed;
                Listed(result, path + ": would change: " + Counts(options_, report_));
            } else {
                result.outcome = TOutcome::Unchanged;
            }
            return;
        }
        if (!target.empty()) return Mirror(input, target, targetFree, st.st_mode, result);
        if (!report_.changed) {
            result.outcome = TOutcome::Unchanged;
            return;
        }
        if (const std::string error = WriteFileSafely(path, out_); !error.empty())
            return Fail(result, path, "cannot write: " + error);
        // The file read is the one replaced (the writer follows the same links), so its file
        // system is the one written to.
        result.written = path;
        result.device = st.st_dev;
        result.outcome = TOutcome::Changed;
        Listed(result, path + ": converted: " + Counts(options_, report_));
    } catch (const std::exception& e) {
        Fail(result, path, e.what());
    }
}

// Writes the converted file under -o, unless the same bytes are there already.
void TFileWorker::Mirror(const TInput& input, const std::string& target,
                         const std::function<bool()>& targetFree, mode_t mode,
                         TFileResult& result) {
    if (!targetFree())
        return Fail(result, target, "cannot write: " + input.path + " goes to the same place");
    std::error_code ec;
    fs::create_directories(fs::path(target).parent_path(), ec);
    if (ec) return Fail(result, target, "cannot write: " + ec.message());

    struct stat old {};
    TFileDescriptor replaced; // kept open until it has been replaced
    const bool existed = ReadRegularFile(target, existing_, old, &replaced).empty();
    if (existed && existing_ == out_) {
        result.outcome = TOutcome::Unchanged;
        return;
    }
    if (const std::string error = WriteFileSafely(target, out_); !error.empty())
        return Fail(result, target, "cannot write: " + error);
    result.outcome = TOutcome::Written;
    if (existed) {
        result.written = target;
        result.device = old.st_dev;
    } else {
        ::chmod(target.c_str(), mode & 07777);
        struct stat now {};
        if (::stat(target.c_str(), &now) == 0) { // else gone again: nothing of it to sync
            result.written = target;
            result.device = now.st_dev;
        }
    }
    Listed(result, input.path + ": written to " + target + ": " + Counts(options_, report_));
}

} // namespace orvelin::conv
