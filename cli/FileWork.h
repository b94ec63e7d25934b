// The work on one file of a run, which any of the run's threads may do: read it, convert it,
// write it, and keep what is to be said about it for the thread that reports in input order.
#pragma once

#include "cli/FileAccess.h"
#include "cli/FileTree.h"
#include "cli/Options.h"
#include "document/ConversionStream.h"
#include "document/TextConversion.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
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
    Refused,   // --strict: it would drop something
    Failed,    // it could not be read or written
};

// Lines of an input that the summary counts.
struct TNotedLines {
    std::size_t ambiguous = 0; // valid UTF-8 lines taken as the ANSI form
    std::size_t repaired =
        0; // double-encoded lines given back (or, without --repair, to give back)
    std::size_t unrepairable = 0; // double-encoded lines that lost bytes
    TNotedLines& operator+=(const TNotedLines& o) {
        ambiguous += o.ambiguous;
        repaired += o.repaired;
        unrepairable += o.unrepairable;
        return *this;
    }
};

struct TFileResult {
    TOutcome outcome = TOutcome::None;
    std::vector<TMessage> messages; // in the order a sequential run says them
    std::string written;            // the file written, if any
    std::uint64_t device = 0;       // the file system it was written to
    TNotedLines noted;              // lines the summary counts
};

// The conversion stream of one thread. Workers for one run may work at once, each on its own
// thread: they share nothing but the options.
class TFileWorker {
public:
    // `row`: the script row, read by the caller before any thread starts. `pieceThreads`: the
    // threads that convert the pieces of one big file side by side.
    TFileWorker(const TOptions& options, std::size_t row, unsigned pieceThreads);

    // Converts a file of the command line or of a walk. `target` is its name under -o (else
    // empty); `targetFree` is asked once the file is to be written there, and tells whether no
    // earlier input has gone to that name. Never throws: a failure is a message.
    void File(const TInput& input, const std::string& target,
              const std::function<bool()>& targetFree, TFileResult& result);

    // Converts standard input to standard output as it comes, saying each message once the
    // input has ended.
    TOutcome Filter(TReporter& reporter, TNotedLines& noted);

private:
    // The file to convert, open, and what a walked file's folder is (or -1).
    struct TSource {
        TFileDescriptor fd;
        TFileStatus st;
        int folder = -1;
    };
    TSource OpenSource(const TInput& input);
    // Runs the stream over the file, handing `write` the converted pieces; true when they
    // differ from the file's bytes.
    bool Convert(const TSource& source, const TStreamWrite& write);
    // The three ways a file is worked on: --check, in place, and to its name under -o. Each
    // throws what went wrong.
    void Check(const TInput& input, TFileResult& result);
    void InPlace(const TInput& input, TFileResult& result);
    void Mirror(const TInput& input, const std::string& target,
                const std::function<bool()>& targetFree, TFileResult& result);
    // What the user is told of the failure being handled: `path` is the input, `written` the
    // file written.
    void TellFailure(const std::string& path, const std::string& written, TFileResult& result);
    // Says what the report holds that the user must know; false when --strict refuses.
    bool Judge(const std::string& path, TFileResult& result);
    void Fail(TFileResult& result, const std::string& path, const std::string& text);
    // Opens a file to convert; `folder` is set to the folder a walked file is in. Throws the
    // failure as a read failure.
    TFileDescriptor OpenInput(const TInput& input, TFileStatus& st, int& folder);

    const TOptions& options_;
    TConversionStream stream_;
    TConversionReport report_;
    TByteBuffer held_;      // standard input's result under --strict, until it is known to be whole
    TByteBuffer lookAhead_; // a file's bytes read ahead of its conversion
    // The folder of the last walked file, reached without links, and its path.
    TFileDescriptor walkedFolder_;
    std::filesystem::path walkedFolderPath_;
};

} // namespace orvelin::conv
