// A small program over orvelin-conv's process parts (the console, the standard streams, the
// stop signals, the shipped dictionary), started by ConsoleWindowsTest as orvelin-conv is:
//   console-probe args WORD...  each word (as UTF-8) and whether a file of that name is there
//   console-probe echo          standard input to standard output, byte for byte
//   console-probe say TEXT      TEXT and a line break on standard output and standard error
//   console-probe stop [EVENT]  waits (20 s at most) to be asked to stop, by a console event
//                               or by EVENT handed to the handler on a thread of its own, and
//                               ends as orvelin-conv does: "stopped by ...", 128 + the signal
//   console-probe dictionary    LIBTHAI_DICTDIR once the shipped dictionary is looked for
#include "cli/Console.h"
#include "cli/Signals.h"
#include "document/ThaiDictionary.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

int Probe(const std::vector<std::string>& words, const wchar_t* const* wide) {
    using namespace orvelin::conv;
    const std::string mode = words.size() > 1 ? words[1] : "";
    if (mode == "args") {
        for (std::size_t i = 2; i < words.size(); ++i) {
            const bool there = std::filesystem::exists(std::filesystem::path(wide[i]));
            WriteText(stdout, words[i] + (there ? "\t1\n" : "\t0\n"));
        }
    } else if (mode == "echo") {
        char buffer[4096];
        std::size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, stdin)) > 0)
            std::fwrite(buffer, 1, got, stdout);
    } else if (mode == "say" && words.size() > 2) {
        WriteLine(stdout, words[2]);
        WriteLine(stderr, words[2]);
    } else if (mode == "stop") {
        InstallSignalHandlers();
        if (words.size() > 2) std::thread(OnConsoleEvent, std::stoul(words[2])).detach();
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (StopSignal() == 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const int signal = StopSignal();
        if (signal == 0) return 3;
        WriteLine(stderr, "console-probe: stopped by " + StopCause(signal));
        return 128 + signal;
    } else if (mode == "dictionary") {
        orvelin::UseShippedThaiDictionary();
        const char* dir = std::getenv("LIBTHAI_DICTDIR");
        WriteLine(stdout, dir != nullptr ? dir : "(unset)");
    } else {
        WriteLine(stderr, "console-probe: args, echo, say, stop or dictionary");
        return 2;
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    orvelin::conv::UseBinaryStandardStreams();
    return Probe(orvelin::conv::Utf8Arguments(argc, argv), argv);
}
