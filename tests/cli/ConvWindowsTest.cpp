// orvelin-conv.exe as a Windows program: a Thai file name on its command line, standard input
// and output as bytes, its messages redirected as UTF-8, and Ctrl+Break from the console
// stopping a run in order.
#include "cli/ConvRunner.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace fs = std::filesystem;
using orvelin::test::RunConv;
using orvelin::test::TConvResult;

namespace {

std::string Utf8(const fs::path& path) {
    const std::u8string s = path.u8string();
    return {s.begin(), s.end()};
}

class ConvWindowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device rd;
        dir_ = fs::temp_directory_path() / ("orvelin-conv-windows-" + std::to_string(rd()));
        fs::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    fs::path dir_;
};

// TIS-620 "ไทย" in a comment: to UTF-8 it becomes the three Thai characters.
const std::string kAnsi = "<?php // \xE4\xB7\xC2\n";
const std::string kUtf8 = "<?php // \xE0\xB9\x84\xE0\xB8\x97\xE0\xB8\xA2\n";

TEST_F(ConvWindowsTest, AThaiFileNameOnTheCommandLineIsConverted) {
    const fs::path file = dir_ / L"\u0E44\u0E1F\u0E25\u0E4C.php";
    std::ofstream(file, std::ios::binary) << kAnsi;
    const TConvResult r = RunConv({"--to", "utf8", Utf8(file)});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(orvelin::test::Slurp(file), kUtf8);
    // The list names the file as typed, as UTF-8 (redirected as on Linux): the backslashes
    // are Windows' separators, with nothing to quote.
    EXPECT_EQ(r.out, Utf8(file) + ": converted: 1 line converted, 0 bytes dropped\n");
}

// A walk of a Thai folder under -o: the names below the folder given are joined by '/', as on
// Linux, and the output tree takes the same Thai names.
TEST_F(ConvWindowsTest, AWalkKeepsThaiNamesInTheOutputTree) {
    const fs::path thai = dir_ / L"\u0E44\u0E17\u0E22", out = dir_ / "out";
    const fs::path name = L"\u0E44\u0E1F\u0E25\u0E4C.php";
    fs::create_directories(thai / "sub");
    std::ofstream(thai / "sub" / name, std::ios::binary) << kAnsi;
    const TConvResult r = RunConv({"-r", "-o", Utf8(out), Utf8(thai)});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, Utf8(thai) + "/sub/" + Utf8(name) + ": written to " + Utf8(out) + "/sub/" +
                         Utf8(name) + ": 1 line converted, 0 bytes dropped\n");
    EXPECT_EQ(orvelin::test::Slurp(out / "sub" / name), kUtf8);
    EXPECT_EQ(orvelin::test::Slurp(thai / "sub" / name), kAnsi);
}

TEST_F(ConvWindowsTest, StandardInputAndOutputKeepLineBreaksAndEveryByte) {
    const std::string input = kAnsi + "LF\nCR LF\r\n\x1A after ^Z\n";
    const TConvResult r = RunConv({"--to", "utf8", "-"}, input);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, kUtf8 + "LF\nCR LF\r\n\x1A after ^Z\n");
}

TEST_F(ConvWindowsTest, CtrlBreakStopsARunInOrder) {
    if (orvelin::test::UnderWine())
        GTEST_SKIP() << "Wine 8's GenerateConsoleCtrlEvent delivers Ctrl+C only; Ctrl+Break's "
                        "handling is tested by ConsoleWindowsTest.EachConsoleEventStopsTheRun...";
    // Enough files that the run is still going when the event comes.
    for (int i = 0; i < 3000; ++i)
        std::ofstream(dir_ / ("f" + std::to_string(i) + ".php"), std::ios::binary)
            << std::string(20000, 'x') + kAnsi;
    if (::GetConsoleWindow() == nullptr) ::AllocConsole();
    orvelin::test::TStart start;
    start.flags = CREATE_NEW_PROCESS_GROUP;
    start.started = [](DWORD id, void*) {
        ::Sleep(300);
        ::GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, id);
    };
    const TConvResult r = orvelin::test::RunProgram(orvelin::test::BesideTests(ORVELIN_CONV),
                                                    {"--to", "utf8", "-r", Utf8(dir_)}, start);
    EXPECT_EQ(r.status, 128 + SIGTERM) << r.err;
    EXPECT_NE(r.err.find("stopped by Ctrl+Break"), std::string::npos) << r.err;
    // Every file is whole, converted or as it was; no temporary file is left.
    for (const auto& entry : fs::directory_iterator(dir_)) {
        ASSERT_EQ(entry.path().extension(), ".php") << entry.path();
        const std::string bytes = orvelin::test::Slurp(entry.path());
        EXPECT_TRUE(bytes == std::string(20000, 'x') + kAnsi ||
                    bytes == std::string(20000, 'x') + kUtf8)
            << entry.path();
    }
}

} // namespace
