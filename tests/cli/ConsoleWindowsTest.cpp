// orvelin-conv's process parts on Windows, through console-probe.exe started as orvelin-conv
// is (ConvRunnerWindows.h): the command line as UTF-8, the standard streams in binary mode,
// messages as UTF-16 on a console and as UTF-8 bytes elsewhere, the console's stop events and
// the dictionary shipped beside the program.
#include "cli/ConvRunner.h"
#include "cli/Signals.h"
#include "cli/Utf8Path.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using orvelin::test::RunProgram;
using orvelin::test::TConvResult;
using orvelin::test::TStart;

namespace {

std::string Utf8(const fs::path& path) {
    const std::u8string s = path.u8string();
    return {s.begin(), s.end()};
}

fs::path Probe() {
    return orvelin::test::BesideTests(ORVELIN_CONSOLE_PROBE);
}

TConvResult RunProbe(const std::vector<std::string>& args, const std::string& input = "") {
    TStart start;
    start.input = input;
    start.seconds = 60;
    return RunProgram(Probe(), args, start);
}

// Whether this process has a console with a screen, which the programs it starts share.
// Under Wine only a process started from a terminal has one (AllocConsole without it gives a
// console whose screen calls all fail): ctest runs these tests once more under `script`.
bool HaveConsoleScreen() {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    const HANDLE screen =
        ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      nullptr, OPEN_EXISTING, 0, nullptr);
    if (screen == INVALID_HANDLE_VALUE) return false;
    const bool have = ::GetConsoleScreenBufferInfo(screen, &info) != 0;
    ::CloseHandle(screen);
    return have;
}

#define SKIP_WITHOUT_CONSOLE()                                                                     \
    if (!HaveConsoleScreen())                                                                      \
    GTEST_SKIP() << "no console with a screen here (ctest's pipes); "                              \
                    "cli.console-tests runs this from a terminal"

class ConsoleWindowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device rd;
        dir_ = fs::temp_directory_path() / ("orvelin-console-" + std::to_string(rd()));
        fs::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    fs::path dir_;
};

TEST_F(ConsoleWindowsTest, TheCommandLineArrivesAsUtf8) {
    const std::wstring thai = L"\u0E44\u0E1F\u0E25\u0E4C\u0E17\u0E14\u0E2A\u0E2D\u0E1A.php";
    const fs::path file = dir_ / thai;
    std::ofstream(file) << "<?php\n";
    const std::string thaiUtf8 = "\xE0\xB9\x84\xE0\xB8\x9F\xE0\xB8\xA5\xE0\xB9\x8C\xE0\xB8\x97"
                                 "\xE0\xB8\x94\xE0\xB8\xAA\xE0\xB8\xAD\xE0\xB8\x9A.php";
    const std::string folder = Utf8(dir_);
    // Words the command line must quote, and a path whose file is there only under its Thai name.
    const std::vector<std::string> words{
        folder + "\\" + thaiUtf8, "two words", "a \"quoted\" word",
        "trailing backslash\\",   "",          "\xE0\xB8\x81\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80"};
    std::vector<std::string> args{"args"};
    args.insert(args.end(), words.begin(), words.end());
    const TConvResult r = RunProbe(args);
    ASSERT_EQ(r.status, 0) << r.err;
    std::string expected;
    for (std::size_t i = 0; i < words.size(); ++i)
        expected += words[i] + (i == 0 ? "\t1\n" : "\t0\n");
    EXPECT_EQ(r.out, expected);
}

TEST_F(ConsoleWindowsTest, StandardInputAndOutputCarryEveryByte) {
    std::string bytes = "LF\nCR LF\r\nCR\r^Z\x1A after it\n";
    for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
    bytes += std::string(200000, '\n') + "\x1A"; // more than a pipe's buffer, ^Z at the end
    const TConvResult r = RunProbe({"echo"}, bytes);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.size(), bytes.size());
    EXPECT_TRUE(r.out == bytes) << "the bytes came back changed";
}

TEST_F(ConsoleWindowsTest, RedirectedMessagesAreTheUtf8BytesThemselves) {
    const std::string text = "\xE0\xB8\xA0\xE0\xB8\xB2\xE0\xB8\xA9\xE0\xB8\xB2\xE0\xB9\x84\xE0\xB8"
                             "\x97\xE0\xB8\xA2 \xC3\xA9 \xE2\x82\xAC";
    const TConvResult r = RunProbe({"say", text});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, text + "\n"); // no CR, no code page's bytes
    EXPECT_EQ(r.err, text + "\n");
}

// The probe writes on a console whose code page is 874 (Thai Windows) or 437 (a Western
// console, which has no Thai): either way the console shows the characters, read back here
// from its screen as UTF-16. Bytes written as they are would show as the code page's letters.
TEST_F(ConsoleWindowsTest, ConsoleMessagesAreShownAsTheirCharacters) {
    SKIP_WITHOUT_CONSOLE();
    const std::wstring thai = L"\u0E20\u0E32\u0E29\u0E32\u0E44\u0E17\u0E22 \u00E9";
    const std::string text = "\xE0\xB8\xA0\xE0\xB8\xB2\xE0\xB8\xA9\xE0\xB8\xB2\xE0\xB9\x84\xE0\xB8"
                             "\x97\xE0\xB8\xA2 \xC3\xA9";
    const UINT codePageWas = ::GetConsoleOutputCP();
    for (const UINT codePage : {874u, 437u}) {
        SCOPED_TRACE("code page " + std::to_string(codePage));
        ASSERT_NE(::SetConsoleOutputCP(codePage), 0);
        // A screen of the test's own, blank, that the probe's two outputs write on.
        SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        const HANDLE screen = ::CreateConsoleScreenBuffer(
            GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
            CONSOLE_TEXTMODE_BUFFER, nullptr);
        ASSERT_NE(screen, INVALID_HANDLE_VALUE);

        const std::wstring program = Probe().wstring();
        std::wstring line =
            L"\"" + program + L"\" say \"" + orvelin::test::detail::Wide(text) + L"\"";
        STARTUPINFOW start{};
        start.cb = sizeof start;
        start.dwFlags = STARTF_USESTDHANDLES;
        start.hStdInput = nullptr;
        start.hStdOutput = screen;
        start.hStdError = screen;
        PROCESS_INFORMATION process{};
        ASSERT_NE(::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                   nullptr, &start, &process),
                  0);
        ASSERT_EQ(::WaitForSingleObject(process.hProcess, 60000), WAIT_OBJECT_0);
        DWORD code = 1;
        ::GetExitCodeProcess(process.hProcess, &code);
        ::CloseHandle(process.hThread);
        ::CloseHandle(process.hProcess);
        EXPECT_EQ(code, 0u);

        // Standard output and standard error, one line each.
        for (const SHORT row : {SHORT{0}, SHORT{1}}) {
            std::wstring shown(thai.size(), L'\0');
            DWORD read = 0;
            ASSERT_NE(::ReadConsoleOutputCharacterW(screen, shown.data(),
                                                    static_cast<DWORD>(shown.size()), COORD{0, row},
                                                    &read),
                      0);
            shown.resize(read);
            EXPECT_TRUE(shown == thai) << "row " << row << " shows something else";
        }
        ::CloseHandle(screen);
    }
    ::SetConsoleOutputCP(codePageWas);
}

// Each console event is taken as its signal and ends the run with the status it has on Linux.
// The handler is handed the event on a thread of its own, as Windows calls it.
TEST_F(ConsoleWindowsTest, EachConsoleEventStopsTheRunWithItsSignalsStatus) {
    struct TCase {
        DWORD event;
        int status;
        const char* cause;
    };
    for (const TCase& c : {TCase{CTRL_C_EVENT, 128 + SIGINT, "Ctrl+C"},
                           TCase{CTRL_BREAK_EVENT, 128 + SIGTERM, "Ctrl+Break"},
                           TCase{CTRL_CLOSE_EVENT, 129, "the console closing"},
                           TCase{CTRL_SHUTDOWN_EVENT, 129, "the console closing"}}) {
        SCOPED_TRACE(c.cause);
        const TConvResult r = RunProbe({"stop", std::to_string(c.event)});
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(r.err, std::string("console-probe: stopped by ") + c.cause + "\n");
    }
    // An event the handler does not know is left to the next handler, and asks for no stop.
    EXPECT_FALSE(orvelin::conv::OnConsoleEvent(77));
    EXPECT_EQ(orvelin::conv::StopSignal(), 0);
}

BOOL WINAPI TakeEveryEvent(DWORD) {
    return TRUE; // the test itself goes on
}

using orvelin::test::UnderWine;

// Runs the probe until `event` comes through the console, which sends it to every process on
// it, as a user's key would.
TConvResult StopThroughTheConsole(DWORD event) {
    ::SetConsoleCtrlHandler(TakeEveryEvent, TRUE);
    TStart start;
    start.seconds = 60;
    start.context = &event;
    start.started = [](DWORD, void* context) {
        ::Sleep(1500); // the probe has installed its handler well before this
        ::GenerateConsoleCtrlEvent(*static_cast<DWORD*>(context), 0);
    };
    TConvResult r = RunProgram(Probe(), {"stop"}, start);
    ::SetConsoleCtrlHandler(TakeEveryEvent, FALSE);
    return r;
}

TEST_F(ConsoleWindowsTest, CtrlCFromTheConsoleStopsTheRun) {
    SKIP_WITHOUT_CONSOLE();
    const TConvResult r = StopThroughTheConsole(CTRL_C_EVENT);
    EXPECT_EQ(r.status, 128 + SIGINT) << r.err;
    EXPECT_EQ(r.err, "console-probe: stopped by Ctrl+C\n");
}

TEST_F(ConsoleWindowsTest, CtrlBreakFromTheConsoleStopsTheRun) {
    SKIP_WITHOUT_CONSOLE();
    if (UnderWine())
        GTEST_SKIP() << "Wine 8's GenerateConsoleCtrlEvent delivers Ctrl+C only; the handler's "
                        "way with Ctrl+Break is tested by EachConsoleEventStopsTheRun...";
    const TConvResult r = StopThroughTheConsole(CTRL_BREAK_EVENT);
    EXPECT_EQ(r.status, 128 + SIGTERM) << r.err;
    EXPECT_EQ(r.err, "console-probe: stopped by Ctrl+Break\n");
}

// The UTF-8 of the command line names the file it spelled, and comes back as it was; a plain
// std::filesystem::path of it would take each byte for a character of its own.
TEST(Utf8PathTest, ACommandLineNameIsReadAsUtf8) {
    const std::string name = "\xE0\xB9\x84\xE0\xB8\x97\xE0\xB8\xA2/\xC3\xA9\xF0\x9F\x98\x80.php";
    const fs::path path = orvelin::conv::PathOf(name);
    EXPECT_TRUE(path.wstring() == L"\u0E44\u0E17\u0E22/\u00E9\U0001F600.php");
    EXPECT_EQ(path.string(), name);
    EXPECT_EQ(Utf8(path.filename()), "\xC3\xA9\xF0\x9F\x98\x80.php");
}

// Without LIBTHAI_DICTDIR the folder "libthai" beside the program is taken (the build puts
// thbrk.tri there beside the probe); a LIBTHAI_DICTDIR that is set is kept.
TEST_F(ConsoleWindowsTest, TheDictionaryBesideTheProgramIsUsed) {
    const std::wstring wasSet = [] {
        wchar_t buffer[4096];
        const DWORD n = ::GetEnvironmentVariableW(L"LIBTHAI_DICTDIR", buffer, 4096);
        return n > 0 && n < 4096 ? std::wstring(buffer, n) : std::wstring();
    }();
    ::SetEnvironmentVariableW(L"LIBTHAI_DICTDIR", nullptr);
    const TConvResult shipped = RunProbe({"dictionary"});
    ::SetEnvironmentVariableW(L"LIBTHAI_DICTDIR", L"C:\\elsewhere");
    const TConvResult kept = RunProbe({"dictionary"});
    ::SetEnvironmentVariableW(L"LIBTHAI_DICTDIR", wasSet.empty() ? nullptr : wasSet.c_str());

    EXPECT_EQ(shipped.out, Utf8(Probe().parent_path() / L"libthai") + "\n");
    EXPECT_EQ(kept.out, "C:\\elsewhere\n");
}

} // namespace
