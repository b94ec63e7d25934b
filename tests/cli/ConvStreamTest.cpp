// orvelin-conv on texts of many pieces: standard input, files in place and files under -o are
// read and written a piece at a time, converted on several threads, and must give what one
// conversion of the whole text gives, with the same report.
#include "cli/ConvRunner.h"
#include "cli/FileFacts.h"
#include "document/LineList.h"
#include "document/TempDir.h"
#include "document/TextConversion.h"
#include "support/Bytes.h"
#include "support/FirstDifference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>

namespace orvelin {
namespace {

namespace fs = std::filesystem;
using test::Hex;
using test::ReadFileBytes;
using test::RunConv;
using test::WriteBytes;

// About `bytes` of lines of PHP with Thai in UTF-8 and in TIS-620, valid UTF-8 that TIS-620
// reads too, bytes that stand for no character, a character the ANSI form has no byte for, and
// all three breaks; one line of 2.5 MB without a break stands among them, longer than any
// piece.
std::string BigText(std::size_t bytes, unsigned seed) {
    static const char* const kLines[] = {
        "<?php echo 'x'; // \xE0\xB8\x81\xE0\xB8\xB2\xE0\xB8\xA3",
        "$a = '\xC1\xD2\xA1';",
        "$m = 'M\xC3\xB6ller';",
        "$e = '\xE2\x82\xAC 5';",
        "$d = '\x81\x8D drop \x80\x85';",
        "$c = '\xE0\xB8\x81 caf\xC3\xA9';",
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

struct TWant {
    std::string bytes;
    TConversionReport report;
};

TWant ConvertWhole(const std::string& text, TTextTarget target, TBreakRule eol) {
    TTextConverter converter(target, eol, 0);
    TByteBuffer out;
    TWant w;
    converter.ConvertText(text, out, w.report);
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

// "0x81 0x8D on line 4, 0x81 on line 9", as the run lists losses.
std::string LossList(const TConversionReport& r, TTextTarget target) {
    std::string s;
    char value[16];
    for (std::size_t i = 0; i < r.losses.size(); ++i) {
        std::snprintf(value, sizeof value, target == TTextTarget::Utf8 ? "0x%02X" : "U+%04X",
                      static_cast<unsigned>(r.losses[i].value));
        s += std::string(" ") + value;
        if (i + 1 == r.losses.size() || r.losses[i + 1].line != r.losses[i].line)
            s += " on line " + std::to_string(r.losses[i].line) +
                 (i + 1 < r.losses.size() ? "," : "");
    }
    const std::size_t dropped = target == TTextTarget::Utf8 ? r.bytesDropped : r.charactersDropped;
    if (dropped > r.losses.size())
        s += " and " + std::to_string(dropped - r.losses.size()) + " more";
    return s;
}

struct TStreamCase {
    TTextTarget target;
    TBreakRule eol;
    std::vector<std::string> args;
};

const TStreamCase kCases[] = {
    {TTextTarget::Utf8, TBreakRule::Keep, {"--to", "utf8"}},
    {TTextTarget::Utf8, TBreakRule::CrLf, {"--to", "utf8", "--eol", "crlf"}},
    {TTextTarget::Ansi, TBreakRule::Keep, {"--to", "ansi"}},
    {TTextTarget::Ansi, TBreakRule::Lf, {"--to", "ansi", "--eol", "lf"}},
};

class ConvStreamTest : public ::testing::Test {
protected:
    test::TTempDir dir;
};

TEST_F(ConvStreamTest, StandardInputAndFilesInPlaceGiveTheWholeTextsConversion) {
    const std::string text = BigText(std::size_t{7} << 20, 3);
    for (const TStreamCase& c : kCases) {
        const TWant want = ConvertWhole(text, c.target, c.eol);
        SCOPED_TRACE(c.args[1] + (c.args.size() > 2 ? " " + c.args[3] : std::string()));
        ASSERT_GT(want.report.lossyLineCount, 10u); // listed and counted beyond
        const std::string loss = (c.target == TTextTarget::Utf8
                                      ? "drops " + std::to_string(want.report.bytesDropped) +
                                            " bytes that stand for no character, on "
                                      : "drops " + std::to_string(want.report.charactersDropped) +
                                            " characters that the ANSI form has no byte for, on ") +
                                 std::to_string(want.report.lossyLineCount) +
                                 " lines:" + LossList(want.report, c.target);

        const test::TConvResult filtered = RunConv(c.args, text);
        EXPECT_EQ(filtered.status, 0) << filtered.err;
        EXPECT_EQ(test::FirstDifference(want.bytes, filtered.out), "");
        EXPECT_NE(filtered.err.find("-: " + loss + "\n"), std::string::npos) << filtered.err;
        {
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
        const test::TConvResult inPlace = RunConv(args);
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
    const TFileStatus before = test::StatusOf(file);
    ASSERT_NE(before.identity, 0u);
    const test::TConvResult r = RunConv({file.string()});
    EXPECT_EQ(r.status, 0) << r.err;
    const TFileStatus after = test::StatusOf(file);
    ASSERT_NE(after.identity, 0u);
    EXPECT_EQ(after.identity, before.identity);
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
    struct TPresent {
        const char* what;
        std::optional<std::string> bytes; // none: no file there yet
        bool written;
    };
    const TPresent kPresent[] = {
        {"no file yet", std::nullopt, true}, {"a difference near the end", late, true},
        {"longer", want + "tail", true},     {"shorter", want.substr(0, want.size() / 2), true},
        {"the same bytes", want, false},
    };
    for (const TPresent& p : kPresent) {
        SCOPED_TRACE(p.what);
        fs::remove_all(dir / "out");
        if (p.bytes) {
            fs::create_directories(out.parent_path());
            WriteBytes(out, *p.bytes);
        }
        const TFileStatus before = test::StatusOf(out);
        const bool existed = before.identity != 0;
        const test::TConvResult r =
            RunConv({"-r", "-o", (dir / "out").string(), (dir / "in").string()});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(test::FirstDifference(want, ReadFileBytes(out)), "");
        const TFileStatus after = test::StatusOf(out);
        ASSERT_NE(after.identity, 0u);
        if (existed) {
            EXPECT_EQ(after.identity != before.identity, p.written);
        }
        EXPECT_NE(r.err.find(p.written ? "1 written, 0 unchanged" : "0 written, 1 unchanged"),
                  std::string::npos)
            << r.err;
    }
}

// Lines of UTF-8 with Thai, about `bytes` of them, and lines of UTF-8 without Thai.
std::string Utf8Lines(std::size_t bytes, bool thai = true) {
    const std::string line = thai ? "$a = 1; // \xE0\xB8\x81\xE0\xB8\xB2\xE0\xB8\xA3 ok\n"
                                  : "$a = 1; // caf\xC3\xA9 na\xC3\xAFve \xE2\x82\xAC ok\n";
    std::string s;
    s.reserve(bytes + line.size());
    while (s.size() < bytes) s += line;
    return s;
}

const std::string kMoeller = "$n = 'M\xC3\xB6ller';\n"; // could read as either
const std::string kMoellerAsTis = "$n = 'M\xE0\xB8\xA3\xE0\xB8\x96ller';\n";
const std::string kTisLine = "$t = '\xA1\xD2\xC3';\n";
const std::string kTisLineAsUtf8 = "$t = '\xE0\xB8\x81\xE0\xB8\xB2\xE0\xB8\xA3';\n";

// Standard input is held back from a line that could read as either until the text says how it
// is taken: a TIS-620 line megabytes later makes it TIS-620, the end of a text of UTF-8 makes it
// UTF-8, and the hold past its bound of 16 MB takes it as UTF-8 as it was that far. The output
// keeps its order, whatever the threads.
TEST_F(ConvStreamTest, StandardInputHoldsBackALineThatCouldReadAsEither) {
    constexpr std::size_t kMB = std::size_t{1} << 20;
    const std::string before = Utf8Lines(kMB / 2), middle = Utf8Lines(5 * kMB),
                      bound = Utf8Lines(17 * kMB);
    const struct {
        const char* what;
        std::string in, out;
    } cases[] = {
        {"a TIS-620 line later", before + kMoeller + middle + kTisLine + before,
         before + kMoellerAsTis + middle + kTisLineAsUtf8 + before},
        {"UTF-8 throughout", before + kMoeller + middle, before + kMoeller + middle},
        {"a TIS-620 line past the bound", kMoeller + bound + kTisLine + kMoeller,
         kMoeller + bound + kTisLineAsUtf8 + kMoeller},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* jobs : {"1", "4"}) {
            const test::TConvResult r = RunConv({"-j", jobs}, c.in);
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(test::FirstDifference(c.out, r.out), "");
        }
    }
    // The first case names the line it took as TIS-620.
    const test::TConvResult r = RunConv({}, cases[0].in);
    const std::size_t line = std::count(before.begin(), before.end(), '\n') + 1;
    EXPECT_EQ(r.err, "orvelin-conv: -: valid UTF-8 taken as TIS-620, on 1 line: " +
                         std::to_string(line) + "\n");
}

// A file converted in place or under -o is taken by the form of the whole file: a line that
// could read as either near its start is UTF-8 in a file of UTF-8 throughout, and TIS-620 in a
// file with a TIS-620 line at its end, however many pieces lie between (more than standard
// input would hold back).
TEST_F(ConvStreamTest, AFileIsTakenByItsWholeForm) {
    constexpr std::size_t kMB = std::size_t{1} << 20;
    const std::string start = "<?php\n" + kMoeller;
    const std::string rest = Utf8Lines(3 * kMB, false);
    const fs::path file = dir / "a.php";
    for (const TTextTarget target : {TTextTarget::Utf8, TTextTarget::Ansi}) {
        const std::vector<std::string> to = {"--to", target == TTextTarget::Utf8 ? "utf8" : "ansi"};
        SCOPED_TRACE(to[1]);
        // UTF-8 throughout and no Thai: every line as read, to UTF-8 nothing written.
        const std::string utf8 = start + rest;
        WriteBytes(file, utf8);
        const TFileStatus before = test::StatusOf(file);
        ASSERT_NE(before.identity, 0u);
        std::vector<std::string> args = to;
        args.push_back(file.string());
        test::TConvResult r = RunConv(args);
        EXPECT_EQ(r.status, 0) << r.err;
        const TWant whole = ConvertWhole(utf8, target, TBreakRule::Keep);
        EXPECT_EQ(test::FirstDifference(whole.bytes, ReadFileBytes(file)), "");
        EXPECT_EQ(r.err.find("taken as TIS-620"), std::string::npos) << r.err;
        if (target == TTextTarget::Utf8) {
            EXPECT_EQ(whole.bytes, utf8);
            const TFileStatus after = test::StatusOf(file);
            ASSERT_NE(after.identity, 0u);
            EXPECT_EQ(after.identity, before.identity);
        } else {
            EXPECT_NE(ReadFileBytes(file).find("$n = 'Mller';\n"), std::string::npos);
        }
        // A TIS-620 line at the end: the line near the start is TIS-620, in place and under -o.
        const std::string mixed =
            std::string(start).append(Utf8Lines(17 * kMB, false)).append(kTisLine);
        const TWant taken = ConvertWhole(mixed, target, TBreakRule::Keep);
        EXPECT_EQ(taken.report.ambiguousLines, std::vector<std::size_t>{2});
        WriteBytes(file, mixed);
        r = RunConv(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(test::FirstDifference(taken.bytes, ReadFileBytes(file)), "");
        EXPECT_NE(r.err.find(file.string() + ": valid UTF-8 taken as TIS-620, on 1 line: 2\n"),
                  std::string::npos)
            << r.err;
        WriteBytes(file, mixed);
        args = to;
        args.insert(args.end(), {"-o", (dir / "out").string(), file.string()});
        r = RunConv(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(test::FirstDifference(taken.bytes, ReadFileBytes(dir / "out" / "a.php")), "");
        // A last line that ends in the first byte of a character: not UTF-8 either.
        const std::string cut = start + rest + "$x = 'caf\xC3";
        WriteBytes(file, cut);
        args = to;
        args.push_back(file.string());
        r = RunConv(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(test::FirstDifference(ConvertWhole(cut, target, TBreakRule::Keep).bytes,
                                        ReadFileBytes(file)),
                  "");
        EXPECT_NE(r.err.find(file.string() + ": valid UTF-8 taken as TIS-620, on 1 line: 2\n"),
                  std::string::npos)
            << r.err;
    }
}

} // namespace
} // namespace orvelin
