#include "cli/Batch.h"

#include "cli/Console.h"
#include "cli/FileAccess.h"
#include "cli/FileTree.h"
#include "cli/FileWork.h"
#include "cli/Reporter.h"
#include "cli/Signals.h"
#include "cli/Utf8Path.h"
#include "cli/WorkerPool.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <thread>
#include <unordered_map>
#include <unordered_set>

namespace fs = std::filesystem;

namespace orvelin::conv {
namespace {

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// Why -o may not be used with these folders: an output folder inside (or equal to) a walked
// folder would have its files read as sources and sources written over as outputs.
std::string OutputInsideATree(const TOptions& options) {
    if (options.outputDir.empty() || !options.recursive) return {};
    std::error_code ec;
    const fs::path output = fs::weakly_canonical(PathOf(options.outputDir), ec);
    if (ec) return {};
    for (const std::string& arg : options.paths) {
        if (arg == "-" || !fs::is_directory(PathOf(arg), ec)) continue;
        const fs::path tree = fs::canonical(PathOf(arg), ec);
        if (ec) continue;
        if (IsWithin(output, tree)) return "lies inside " + arg + ", which is converted: refused";
    }
    return {};
}

bool ConvertsStandardInput(const TOptions& options) {
    return !options.check &&
           (options.paths.empty() ||
            std::find(options.paths.begin(), options.paths.end(), "-") != options.paths.end());
}

// The most threads that convert the pieces of one file side by side.
constexpr unsigned kMostPieceThreads = 8;

std::string Plural(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The files are worked on by a pool of threads, each with its own TFileWorker, and everything
// the run says is said by this thread, file by file in input order, as a sequential run says
// it. Standard input is converted by this thread too, in its turn.
class TBatch {
public:
    // Where standard output carries converted text, the list goes to standard error.
    explicit TBatch(const TOptions& options)
        : options_(options),
          reporter_(options.quiet, IsTerminal(stderr), ConvertsStandardInput(options)) {}

    int Run() {
        if (const std::string refused = OutputInsideATree(options_); !refused.empty()) {
            reporter_.Error(options_.outputDir, refused);
            return kExitFailed;
        }
        inputs_ = CollectInputs(options_, reporter_);
        Plan();
        std::size_t files = 0;
        bool filter = false;
        for (std::size_t i = 0; i < inputs_.size(); ++i) {
            filter = filter || inputs_[i].standardInput;
            files += !inputs_[i].standardInput && !second_[i];
        }
        const unsigned wanted = options_.jobs > 0 ? options_.jobs : TOrderedPool::DefaultThreads();
        TOrderedPool pool(inputs_.size(),
                          static_cast<unsigned>(std::clamp<std::size_t>(files, 1, wanted)));
        pool_ = &pool;
        // The row --script names, handed to every worker. The cores the pool leaves idle convert
        // the pieces of a big file side by side: all of them for one file at a time.
        const auto row = static_cast<std::size_t>(options_.script);
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        const unsigned pieceThreads = std::clamp(cores / pool.Threads(), 1u, kMostPieceThreads);
        for (unsigned t = 0; t < pool.Threads(); ++t)
            workers_.push_back(std::make_unique<TFileWorker>(options_, row, pieceThreads));
        if (filter)
            filterWorker_ =
                std::make_unique<TFileWorker>(options_, row, std::min(cores, kMostPieceThreads));
        results_.resize(inputs_.size());
        reachedTarget_.assign(inputs_.size(), 0);

        pool.Run([this](std::size_t i, unsigned thread) { Work(i, thread); },
                 [this](std::size_t i) { Deliver(i); });

        // Each file went to the page cache only: they reach the disk here, all together.
        for (const TWrittenFileSystems::TFailure& f : writtenTo_.Sync())
            reporter_.Error(f.path,
                            "cannot sync the files written to its file system: " + f.reason);
        reporter_.Finish(); // the list written out before the summary
        if (const int signal = StopSignal(); signal != 0) {
            reporter_.Error("", "stopped by " + StopCause(signal) +
                                    ": files not converted yet are as they were");
            return 128 + signal;
        }
        const bool onlyFilter = std::all_of(inputs_.begin(), inputs_.end(),
                                            [](const TInput& in) { return in.standardInput; });
        if (!onlyFilter || inputs_.empty()) reporter_.Summary(Summary());

        if (reporter_.Failed()) return kExitFailed;
        if (refused_ > 0) return kExitRefused;
        if (options_.check && changed_ > 0) return kExitChanged;
        return kExitOk;
    }

private:
    // What depends on the order of the inputs is settled before any file is worked on.
    void Plan() {
        second_.assign(inputs_.size(), 0);
        target_.assign(inputs_.size(), {});
        earlierSameTarget_.assign(inputs_.size(), kNone);
        std::unordered_set<std::string> seen;
        std::unordered_map<std::string, std::size_t> lastWithTarget;
        for (std::size_t i = 0; i < inputs_.size(); ++i) {
            const TInput& input = inputs_[i];
            if (input.standardInput) continue;
            // The same file under a second name would be converted twice. Its path, not its
            // inode, tells: a file rewritten in place gets a new inode.
            if (!seen.insert(input.key).second) {
                second_[i] = 1;
                continue;
            }
            if (options_.outputDir.empty() || options_.check) continue;
            target_[i] = Below(PathOf(options_.outputDir), input.relative).string();
            // Which input gets a name that several go to is known only once the earlier ones
            // have got as far as writing there (or not): each remembers the one before it.
            auto [it, added] = lastWithTarget.try_emplace(target_[i], i);
            if (!added) earlierSameTarget_[i] = std::exchange(it->second, i);
        }
    }

    // On any thread of the pool.
    void Work(std::size_t i, unsigned thread) {
        if (inputs_[i].standardInput || second_[i] || StopSignal() != 0) return;
        const auto targetFree = [this, i] {
            reachedTarget_[i] = 1;
            for (std::size_t j = earlierSameTarget_[i]; j != kNone; j = earlierSameTarget_[j]) {
                pool_->WaitFor(j);
                if (reachedTarget_[j]) return false;
            }
            return true;
        };
        workers_[thread]->File(inputs_[i], target_[i], targetFree, results_[i]);
    }

    // On this thread, in input order.
    void Deliver(std::size_t i) {
        if (StopSignal() != 0 && results_[i].outcome == TOutcome::None) return;
        reporter_.Progress(i, inputs_.size());
        if (inputs_[i].standardInput) {
            try {
                Count(filterWorker_->Filter(reporter_, noted_));
            } catch (const std::exception& e) {
                reporter_.Error("-", e.what());
                Count(TOutcome::Failed);
            }
            return;
        }
        TFileResult& result = results_[i];
        for (const TMessage& m : result.messages) Tell(reporter_, m);
        if (!result.written.empty()) writtenTo_.Add(result.written, result.device);
        noted_ += result.noted;
        Count(result.outcome);
        result = {};
    }

    void Count(TOutcome outcome) {
        if (outcome == TOutcome::None) return;
        ++files_;
        switch (outcome) {
        case TOutcome::Changed:
            ++changed_;
            break;
        case TOutcome::Written:
            ++written_;
            break;
        case TOutcome::Unchanged:
            ++unchanged_;
            break;
        case TOutcome::Skipped:
            ++skipped_;
            break;
        case TOutcome::Refused:
            ++refused_;
            break;
        case TOutcome::Failed:
            ++failed_;
            break;
        case TOutcome::None:
            break;
        }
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
        if (noted_.ambiguous > 0)
            s += "; " + Plural(noted_.ambiguous, "line", "lines") + " of valid UTF-8 taken as " +
                 (options_.script == 0 ? std::string("TIS-620") : std::string("the ANSI form"));
        if (noted_.repaired > 0)
            s += "; " + Plural(noted_.repaired, "double-encoded line", "double-encoded lines") +
                 (options_.repair ? " given back" : " that --repair gives back");
        if (noted_.unrepairable > 0)
            s += "; " + Plural(noted_.unrepairable, "double-encoded line", "double-encoded lines") +
                 " not repairable";
        return s;
    }

    const TOptions& options_;
    TReporter reporter_;
    std::vector<TInput> inputs_;
    // Per input, by its index.
    std::vector<char> second_;                   // a second name of a file met before
    std::vector<std::string> target_;            // its name under -o
    std::vector<std::size_t> earlierSameTarget_; // the input before it with that name, or kNone
    std::vector<char> reachedTarget_;            // got as far as writing under its name
    std::vector<TFileResult> results_;

    TOrderedPool* pool_ = nullptr;
    std::vector<std::unique_ptr<TFileWorker>> workers_; // one per thread of the pool
    std::unique_ptr<TFileWorker> filterWorker_;         // for standard input, on this thread
    TWrittenFileSystems writtenTo_;
    std::size_t files_ = 0, changed_ = 0, written_ = 0, unchanged_ = 0, skipped_ = 0, refused_ = 0,
                failed_ = 0;
    TNotedLines noted_;
};

} // namespace

int RunBatch(const TOptions& options) {
    return TBatch(options).Run();
}

} // namespace orvelin::conv
