/*
 * Keeps the list on standard output and the messages and progress on standard error in step on one
 * terminal: the progress line is erased and standard output flushed before a message appears. The
 * methods here take no lock, so calls from several threads have to be serialized outside. Finish
 * should run before failed_ is judged, since a write error may show only in its flush.
 */
#include "cli/Reporter.h"

#include "cli/Console.h"
#include "cli/Quote.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace orvelin::conv {

TReporter::TReporter(bool quiet, bool progress, bool listToStderr)
    : quiet_(quiet), progress_(progress && !quiet), listToStderr_(listToStderr),
      start_(std::chrono::steady_clock::now()), last_(start_) {}

TReporter::~TReporter() {
    ClearProgress();
    std::fflush(stdout);
}

void TReporter::ClearProgress() {
    if (!shown_) return;
    // Goes back to the first column and erases to the end of the line.
    WriteText(stderr, "\r\033[K");
    shown_ = false;
}

void TReporter::ToStderr(const std::string& line) {
    ClearProgress();
    std::fflush(stdout); // the list and the messages keep their order on one terminal
    WriteLine(stderr, line);
}

void TReporter::Note(const std::string& path, const std::string& text) {
    if (!quiet_) ToStderr("orvelin-conv: " + Quote(path) + ": " + text);
}

void TReporter::Warning(const std::string& path, const std::string& text) {
    ToStderr("orvelin-conv: " + Quote(path) + ": " + text);
}

void TReporter::Error(const std::string& path, const std::string& text) {
    failed_ = true;
    ToStderr("orvelin-conv: " + (path.empty() ? text : Quote(path) + ": " + text));
}

void TReporter::Listed(const std::string& line) {
    if (quiet_ || listGone_) return;
    if (listToStderr_) {
        ToStderr("orvelin-conv: " + line);
        return;
    }
    ClearProgress();
    CheckList(WriteLine(stdout, line));
}

void TReporter::CheckList(bool written) {
    // A console that refuses the text leaves the C stream's error flag as it was.
    if (written && !std::ferror(stdout)) return;
    // Saved first, before a later call can change errno.
    const int error = errno;
    std::clearerr(stdout);
    // The reader has gone, as when the list is piped into head. That is no failure: the rest of
    // the list is dropped silently.
    if (error == EPIPE) {
        listGone_ = true;
        return;
    }
    // Reported once, though later lines are still tried.
    if (!listFailed_) {
        listFailed_ = true;
        Error("", std::string("cannot write the list: ") + std::strerror(error));
    }
}

void TReporter::Finish() {
    ClearProgress();
    if (!listGone_) {
        std::fflush(stdout);
        CheckList();
    }
}

void TReporter::Summary(const std::string& text) {
    if (!quiet_) ToStderr("orvelin-conv: " + text);
}

void TReporter::Progress(std::size_t done, std::size_t total) {
    if (!progress_) return;
    using namespace std::chrono_literals;
    const auto now = std::chrono::steady_clock::now();
    // Runs under half a second show no progress, and longer ones redraw at most ten times a
    // second, so the final count may not appear.
    if (now - start_ < 500ms || now - last_ < 100ms) return;
    last_ = now;
    std::fflush(stdout);
    WriteText(stderr, "\r\033[Korvelin-conv: " + std::to_string(done) + "/" +
                          std::to_string(total) + " files");
    std::fflush(stderr);
    shown_ = true;
}

} // namespace orvelin::conv
