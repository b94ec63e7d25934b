// orvelin-conv on texts of many pieces: standard input, files in place and files under -o are
// read and written a piece at a time, converted on several threads, and must give what one
// conversion of the whole text gives, with the same report.
#include "ConvRunner.h"
#include "document/LineList.h"
#include "document/TempDir.h"
#include "document/TextConversion.h"
#include "support/Bytes.h"
#include "support/FirstDifference.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <sys/stat.h>

namespace orvelin {
namespace {

namespace fs = std::filesystem;
using test::Hex;
using test::ReadFileBytes;
using test::RunConv;
using test::WriteBytes;

// About `bytes` of lines of PHP with Thai in UTF-8 and in TIS-620, valid UTF-8 that TIS-620
// reads too, bytes that stand for no character, and all three breaks; one line of 2.5 MB
// without a break stands among them, longer than any piece.
std::string BigText(std::size_t bytes, unsigned seed) {
    static const char* const kLines[] = {
        "<?php echo 'x'; // \xE0\xB8\x81\xE0\xB8\xB2\xE0\xB8\xA3",
        "$a = '\xC1\xD2\xA1';",
        "$m = 'M\xC3\xB6ller';",
        "$e = '\xE2\x82\xAC 5';",
        "$d = '\x80\x85 drop';",
        "  return $x;",
        "",
        "(\xE0\xCD\xE0\xB8\xB9\xB9\xCA\xEC)",
    };
    static const char* const kBreaks[] = {"\n", "\r\n", "\r", "\n", "\n"};
    std::mt19937 rng(seed);
    std::string text;
    bool longLine = false;
    while (text.size() < bytes) {
        if (!longLine && text.size() > bytes / 3) {
            for (int i = 0; i < 100000; ++i) text += "\xE0\xB8\x81\xE0\xB8\x82 abcd\xA1\xA2 ";
            longLine = true;
        }
        text += kLines[rng() % std::size(kLines)];
        text += kBreaks[rng() % std::size(kBreaks)];
    }
    return text + "$last = 1;"; // the last line without a break
}

struct Want {
    std::string bytes;
    TConversionReport report;
};

Want ConvertWhole(const std::string& text, TTextTarget target, TBreakRule eol) {
    TTextConverter converter(target, eol, 0);
    TByteBuffer out;
    Want w;
    converter.Convert(text, out, w.report);
    w.bytes = std::string(out.View());
    return w;
}

std::string LineList(std::size_t count, const std::vector<std::size_t>& listed) {
    std::string s = std::to_string(count) + (count == 1 ? " line: " : " lines: ");
    for (std::size_t i = 0; i < listed.size(); ++i)
        s += (i ? ", " : "") + std::to_string(listed[i]);
    if (count > listed.size()) s += " and " + std::to_string(count - listed.size()) + " more";
    return s;
}

struct StreamCase {
    TTextTarget target;
    TBreakRule eol;
    std::vector<std::string> args;
};

const StreamCase kCases[] = {
    {TTextTarget::Utf8, TBreakRule::Keep, {"--to", "utf8"}},
    {TTextTarget::Utf8, TBreakRule::CrLf, {"--to", "utf8", "--eol", "crlf"}},
    {TTextTarget::Ansi, TBreakRule::Keep, {"--to", "ansi"}},
    {TTextTarget::Ansi, TBreakRule::Lf, {"--to", "ansi", "--eol", "lf"}},
};

class ConvStreamTest : public ::testing::Test {
protected:
    test::TempDir dir;
};

TEST_F(ConvStreamTest, StandardInputAndFilesInPlaceGiveTheWholeTextsConversion) {
    const std::string text = BigText(std::size_t{7} << 20, 3);
    for (const StreamCase& c : kCases) {
        const Want want = ConvertWhole(text, c.target, c.eol);
        SCOPED_TRACE(c.args[1] + (c.args.size() > 2 ? " " + c.args[3] : std::string()));
        ASSERT_GT(want.report.lossyLineCount, 10u); // listed and counted beyond
        const std::string loss =
            c.target == TTextTarget::Utf8
                ? "drops " + std::to_string(want.report.bytesDropped) +
                      " bytes that stand for no character, on " +
                      LineList(want.report.lossyLineCount, want.report.lossyLines)
                : "foreign to the thai row: " + std::to_string(want.report.foreignBytes) +
                      " bytes, on " + LineList(want.report.lossyLineCount, want.report.lossyLines);

        const test::ConvResult filtered = RunConv(c.args, text);
        EXPECT_EQ(filtered.status, 0) << filtered.err;
        EXPECT_EQ(test::FirstDifference(want.bytes, filtered.out), "");
        EXPECT_NE(filtered.err.find("-: " + loss + "\n"), std::string::npos) << filtered.err;
        if (c.target == TTextTarget::Utf8) {
            ASSERT_GT(want.report.ambiguousLineCount, 0u);
            EXPECT_NE(filtered.err.find(
                          "-: valid UTF-8 taken as TIS-620, on " +
                          LineList(want.report.ambiguousLineCount, want.report.ambiguousLines) +
                          "\n"),
                      std::string::npos)
                << filtered.err;
        }

        const fs::path file = dir / "big.php";
        WriteBytes(file, text);
        std::vector<std::string> args = c.args;
        args.push_back(file.string());
        const test::ConvResult inPlace = RunConv(args);
        EXPECT_EQ(inPlace.status, 0) << inPlace.err;
        EXPECT_EQ(test::FirstDifference(want.bytes, ReadFileBytes(file)), "");
        EXPECT_NE(inPlace.err.find(file.string() + ": " + loss + "\n"), std::string::npos)
            << inPlace.err;
        EXPECT_EQ(dir.Names(), std::vector<std::string>{"big.php"}); // no temporary file left
    }
}

TEST_F(ConvStreamTest, AFileThatWouldNotChangeIsNotWritten) {
    // The UTF-8 form of a big text opens to itself: the second run finds every piece the same.
    const std::string text =
        ConvertWhole(BigText(std::size_t{4} << 20, 5), TTextTarget::Utf8, TBreakRule::Keep).bytes;
    ASSERT_EQ(ConvertWhole(text, TTextTarget::Utf8, TBreakRule::Keep).bytes, text);
    const fs::path file = dir / "same.php";
    WriteBytes(file, text);
    struct stat before {
    }, after{};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);
    const test::ConvResult r = RunConv({file.string()});
    EXPECT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(test::FirstDifference(text, ReadFileBytes(file)), "");
    EXPECT_NE(r.err.find("1 file: 0 converted, 1 unchanged"), std::string::npos) << r.err;
}

// Under -o the file already there is compared as the pieces come: a difference after many
// equal pieces, a file that is longer or shorter, or the same bytes.
TEST_F(ConvStreamTest, TheOutputFolderIsWrittenOnlyWhereItDiffers) {
    const std::string text = BigText(std::size_t{5} << 20, 9);
    const std::string want = ConvertWhole(text, TTextTarget::Utf8, TBreakRule::Keep).bytes;
    fs::create_directories(dir / "in");
    WriteBytes(dir / "in" / "a.php", text);
    const fs::path out = dir / "out" / "a.php";
    std::string late = want;
    late[late.size() - 100] ^= 1;
    struct Present {
        const char* what;
        std::optional<std::string> bytes; // none: no file there yet
        bool written;
    };
    const Present kPresent[] = {
        {"no file yet", std::nullopt, true}, {"a difference near the end", late, true},
        {"longer", want + "tail", true},     {"shorter", want.substr(0, want.size() / 2), true},
        {"the same bytes", want, false},
    };
    for (const Present& p : kPresent) {
        SCOPED_TRACE(p.what);
        fs::remove_all(dir / "out");
        if (p.bytes) {
            fs::create_directories(out.parent_path());
            WriteBytes(out, *p.bytes);
        }
        struct stat before {};
        const bool existed = ::stat(out.c_str(), &before) == 0;
        const test::ConvResult r =
            RunConv({"-r", "-o", (dir / "out").string(), (dir / "in").string()});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(test::FirstDifference(want, ReadFileBytes(out)), "");
        struct stat after {};
        ASSERT_EQ(::stat(out.c_str(), &after), 0);
        if (existed) {
            EXPECT_EQ(after.st_ino != before.st_ino, p.written);
        }
        EXPECT_NE(r.err.find(p.written ? "1 written, 0 unchanged" : "0 written, 1 unchanged"),
                  std::string::npos)
            << r.err;
    }
}

} // namespace
} // namespace orvelin
