// The work on one file of a run, which any of the run's threads may do: read it, convert it,
// write it, and keep what is to be said about it for the thread that reports in input order.
#pragma once

#include "Conversion.h"
#include "FileTree.h"
#include "Options.h"

#include <cstdint>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace orvelin::conv {

class TReporter;

struct TMessage {
    enum class TKind : std::uint8_t { Note, Warning, Error, Listed };
    TKind kind;
    std::string path; // empty for Listed
    std::string text; // for Listed, the whole line
};

// Says the message through the reporter.
void Tell(TReporter& reporter, const TMessage& message);

// What became of one input, for the summary's counts.
enum class TOutcome : std::uint8_t {
    None,      // nothing: a second name of a file already taken
    Changed,   // converted in place, or with --check would change
    Written,   // written under -o
    Unchanged, // its bytes would not change (or are there under -o already)
    Skipped,   // binary
    Refused,   // --strict: it would lose bytes
    Failed,    // it could not be read or written
};

struct TFileResult {
    TOutcome outcome = TOutcome::None;
    std::vector<TMessage> messages; // in the order a sequential run says them
    std::string written;            // the file written, if any
    dev_t device = 0;               // the file system it was written to
};

// The buffers and the converter of one thread. Workers for one run may work at once, each on
// its own thread: they share nothing but the options.
class TFileWorker {
public:
    explicit TFileWorker(const TOptions& options);

    // Converts a file of the command line or of a walk. `target` is its name under -o (else
    // empty); `targetFree` is asked once the file is to be written there, and tells whether no
    // earlier input has gone to that name. Never throws: a failure is a message.
    void File(const TInput& input, const std::string& target,
              const std::function<bool()>& targetFree, TFileResult& result);

    // Converts standard input to standard output, saying each message as it arises.
    TOutcome Filter(TReporter& reporter);

private:
    bool Convert(const std::string& path, TFileResult& result);
    void Fail(TFileResult& result, const std::string& path, const std::string& text);
    void Mirror(const TInput& input, const std::string& target,
                const std::function<bool()>& targetFree, mode_t mode, TFileResult& result);

    const TOptions& options_;
    TConverter converter_;
    // Buffers reused from file to file.
    std::string in_, out_, existing_;
    TConversionReport report_;
};

} // namespace orvelin::conv
