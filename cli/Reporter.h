// What a run tells the user: the list of files on standard output, notes, losses, errors, a
// progress line and the summary on standard error.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace orvelin::conv {

class TReporter {
public:
    // `quiet` keeps the list, notes, progress and summary back; losses and errors still come.
    // `progress` allows the progress line (standard error is a terminal). `listToStderr` puts
    // the list on standard error, for a run whose standard output carries converted text.
    TReporter(bool quiet, bool progress, bool listToStderr = false);
    ~TReporter();
    TReporter(const TReporter&) = delete;
    TReporter& operator=(const TReporter&) = delete;

    // "orvelin-conv: <path>: <text>" on standard error.
    void Note(const std::string& path, const std::string& text);    // unless quiet
    void Warning(const std::string& path, const std::string& text); // always
    void Error(const std::string& path, const std::string& text);   // always; marks the run failed

    // One line of the list on standard output, unless quiet. A reader of the list that has
    // gone away ends the list, and the run goes on; any other failure to write it is an error.
    void Listed(const std::string& line);
    // Writes out what is left of the list, and says so if that fails.
    void Finish();
    // The summary on standard error, unless quiet.
    void Summary(const std::string& text);

    // Shows "<done>/<total> files" when the run has lasted a moment, a few times a second.
    void Progress(std::size_t done, std::size_t total);

    bool Failed() const { return failed_; }

private:
    void ClearProgress();
    void ToStderr(const std::string& line);

    // Looks for a failure to write the list; `written` is false when the last write failed.
    void CheckList(bool written = true);

    bool quiet_;
    bool progress_;
    bool listToStderr_;
    bool listGone_ = false;   // its reader went away
    bool listFailed_ = false; // writing it failed, and that was said
    bool shown_ = false;
    bool failed_ = false;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point last_;
};

} // namespace orvelin::conv
