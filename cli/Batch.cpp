#include "Batch.h"

#include "Conversion.h"
#include "FileAccess.h"
#include "FileTree.h"
#include "Reporter.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>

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

class TBatch {
public:
    explicit TBatch(const TOptions& options)
        : options_(options), reporter_(options.quiet, ::isatty(STDERR_FILENO) == 1),
          converter_(options.target, options.eol, options.script) {}

    int Run() {
        const std::vector<TInput> inputs = CollectInputs(options_, reporter_);
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            reporter_.Progress(i, inputs.size());
            try {
                if (inputs[i].standardInput)
                    Filter();
                else
                    File(inputs[i]);
            } catch (const std::exception& e) {
                Failed(inputs[i].path, e.what());
            }
        }
        // Each file went to the page cache only: they reach the disk here, all together.
        for (const TWrittenFileSystems::TFailure& f : writtenTo_.Sync())
            reporter_.Error(f.path,
                            "cannot sync the files written to its file system: " + f.reason);
        const bool onlyFilter = std::all_of(inputs.begin(), inputs.end(),
                                            [](const TInput& in) { return in.standardInput; });
        if (!onlyFilter || inputs.empty()) reporter_.Summary(Summary());

        if (reporter_.Failed()) return kExitFailed;
        if (refused_ > 0) return kExitRefused;
        if (options_.check && changed_ > 0) return kExitChanged;
        return kExitOk;
    }

private:
    // Converts `in_` into `out_`; false when --strict refuses it. Reports the loss either way.
    bool Convert(const std::string& path) {
        converter_.Convert(in_, out_, report_);
        if (!report_.Lossy()) return true;
        if (options_.strict) {
            reporter_.Warning(path, "left untouched (--strict): " + Loss(options_, report_));
            ++refused_;
            return false;
        }
        reporter_.Warning(path, Loss(options_, report_));
        return true;
    }

    void Failed(const std::string& path, const std::string& text) {
        reporter_.Error(path, text);
        ++failed_;
    }

    void Filter() {
        ++files_;
        if (const std::string error = ReadStandardInput(in_); !error.empty())
            return Failed("-", "cannot read: " + error);
        if (!Convert("-")) return;
        if (options_.check) {
            if (report_.changed) {
                ++changed_;
                reporter_.Listed("-: would change: " + Counts(options_, report_));
            } else {
                ++unchanged_;
            }
            return;
        }
        if (const std::string error = WriteStandardOutput(out_); !error.empty())
            return Failed("-", "cannot write: " + error);
        ++(report_.changed ? changed_ : unchanged_);
    }

    void File(const TInput& input) {
        const std::string& path = input.path;
        // The same file under a second name would be converted twice. Its path, not its
        // inode, tells: a file rewritten in place gets a new inode.
        if (!seen_.insert(input.key).second) return;
        struct stat st {};
        ++files_;
        if (const std::string error = ReadRegularFile(path, in_, st); !error.empty())
            return Failed(path, "cannot read: " + error);
        if (std::memchr(in_.data(), 0, std::min(in_.size(), kBinaryProbe)) != nullptr) {
            reporter_.Note(path, "binary (a NUL byte in the first 8 KB), skipped");
            ++skipped_;
            return;
        }
        if (!Convert(path)) return;

        if (options_.check) {
            if (report_.changed) {
                ++changed_;
                reporter_.Listed(path + ": would change: " + Counts(options_, report_));
            } else {
                ++unchanged_;
            }
            return;
        }
        if (options_.outputDir.empty()) {
            if (!report_.changed) {
                ++unchanged_;
                return;
            }
            if (const std::string error = WriteFileSafely(path, out_); !error.empty())
                return Failed(path, "cannot write: " + error);
            writtenTo_.Add(path);
            ++changed_;
            reporter_.Listed(path + ": converted: " + Counts(options_, report_));
            return;
        }
        Mirror(input, st);
    }

    // Writes the converted file under -o, unless the same bytes are there already.
    void Mirror(const TInput& input, const struct stat& source) {
        const fs::path target = fs::path(options_.outputDir) / input.relative;
        const std::string name = target.string();
        if (!outputs_.insert(name).second)
            return Failed(name, "cannot write: " + input.path + " goes to the same place");
        std::error_code ec;
        fs::create_directories(target.parent_path(), ec);
        if (ec) return Failed(name, "cannot write: " + ec.message());

        struct stat old {};
        const bool existed = ReadRegularFile(name, existing_, old).empty();
        if (existed && existing_ == out_) {
            ++unchanged_;
            return;
        }
        if (const std::string error = WriteFileSafely(name, out_); !error.empty())
            return Failed(name, "cannot write: " + error);
        if (!existed) ::chmod(name.c_str(), source.st_mode & 07777);
        writtenTo_.Add(name);
        ++written_;
        reporter_.Listed(input.path + ": written to " + name + ": " + Counts(options_, report_));
    }

    std::string Summary() const {
        std::string s = Plural(files_, "file", "files") + ": ";
        if (options_.check)
            s += std::to_string(changed_) + " would change";
        else if (!options_.outputDir.empty())
            s += std::to_string(written_) + " written";
        else
            s += std::to_string(changed_) + " converted";
        s += ", " + std::to_string(unchanged_) + " unchanged";
        if (skipped_ > 0) s += ", " + std::to_string(skipped_) + " skipped";
        if (refused_ > 0) s += ", " + std::to_string(refused_) + " refused";
        if (failed_ > 0) s += ", " + std::to_string(failed_) + " failed";
        return s;
    }

    const TOptions& options_;
    TReporter reporter_;
    TConverter converter_;
    // Buffers reused from file to file.
    std::string in_, out_, existing_;
    TConversionReport report_;
    std::unordered_set<std::string> seen_, outputs_;
    TWrittenFileSystems writtenTo_;
    std::size_t files_ = 0, changed_ = 0, written_ = 0, unchanged_ = 0, skipped_ = 0, refused_ = 0,
                failed_ = 0;
};

} // namespace

int RunBatch(const TOptions& options) {
    return TBatch(options).Run();
}

} // namespace orvelin::conv
