// Open's line rule against the reference's, which is written independently from the rule's
// words: the table of cases, random lines under every row, many lines into one buffer, and the
// corpus files in both encodings.
#include "document/OpenRule.h"

#include "codec/ScriptCodec.h"
#include "reference/ReferenceCodec.h"
#include "support/Bytes.h"
#include "support/Corpus.h"
#include "support/FirstDifference.h"
#include "support/LineRuleTables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace orvelin {
namespace {

using test::Bytes;
using test::Hex;
using test::TExactBuffer;

class OpenRuleTest : public ::testing::Test {};

// What Open makes of a line of a file that is not UTF-8 throughout, under the Thai row.
std::string Opened(std::string_view line) {
    std::string out;
    AppendOpenedLine(0, line, TFileForm::Mixed, out);
    return out;
}

TEST_F(OpenRuleTest, JudgesEachLineOnItsOwn) {
    for (const test::TJudgeCase& c : test::kJudgeCases) {
        SCOPED_TRACE(c.what);
        const TExactBuffer in(Bytes(c.in));
        EXPECT_EQ(KeptAsRead(JudgeOpenLine(in.View(), TFileForm::Mixed)), c.kept);
        EXPECT_EQ(reference::OpenKeepsAsRead(in.View()), c.kept); // the table and the oracle agree
        std::string opened = "kept";
        AppendOpenedLine(0, in.View(), TFileForm::Mixed, opened);
        EXPECT_EQ(Hex(opened), Hex("kept" + reference::Open(in.View(), 0)));
        EXPECT_EQ(OpenedLineSize(0, in.View(), TFileForm::Mixed), opened.size() - 4);
    }
}

// Each line as Open shows it, judged with the file it is in: a file of that line alone is
// UTF-8 throughout exactly where the line is.
TEST_F(OpenRuleTest, OpensTheLinesOfTheTable) {
    for (const test::TOpenCase& c : test::kOpenCases) {
        SCOPED_TRACE(c.read);
        const TExactBuffer in(Bytes(c.read));
        EXPECT_EQ(Hex(Opened(in.View())), Hex(Bytes(c.shown)));
        const TFileForm alone = FileFormOf(in.View());
        EXPECT_EQ(alone == TFileForm::Utf8, reference::IsValidUtf8(in.View()));
        std::string opened;
        AppendOpenedLine(0, in.View(), alone, opened);
        EXPECT_EQ(Hex(opened), Hex(Bytes(c.alone ? c.alone : c.shown)));
        EXPECT_EQ(OpenedLineSize(0, in.View(), alone), opened.size());
    }
}

struct TChoiceCase {
    const char* in;
    TOpenChoice mixed; // in a file that is not UTF-8 throughout
    TOpenChoice utf8;  // in a file that is
};

const TChoiceCase kChoiceCases[] = {
    {"41 42", TOpenChoice::Ascii, TOpenChoice::Ascii},
    {"", TOpenChoice::Ascii, TOpenChoice::Ascii},
    {"E0 B8 81", TOpenChoice::AsRead, TOpenChoice::AsRead},
    {"27 E2 82 AC 27", TOpenChoice::AsRead, TOpenChoice::AsRead},
    {"4D C3 B6 6C 6C 65 72", TOpenChoice::EncodedUtf8, TOpenChoice::AsRead},
    {"EF BB BF 41", TOpenChoice::EncodedUtf8, TOpenChoice::AsRead},
};

// What the converter reports of a line: the same judgement, with the lines that read as
// either told apart.
TEST_F(OpenRuleTest, ChoicesByTheFormOfTheFile) {
    for (const TChoiceCase& c : kChoiceCases) {
        SCOPED_TRACE(c.in);
        const TExactBuffer in(Bytes(c.in));
        EXPECT_EQ(JudgeOpenLine(in.View(), TFileForm::Mixed), c.mixed);
        EXPECT_EQ(JudgeOpenLine(in.View(), TFileForm::Utf8), c.utf8);
    }
    // Lines that are not UTF-8 come only from files that are not either.
    for (const char* in : {"A1", "E0 B8 E0 B8 81", "80 85 A0", "E2 82 AC FF"})
        EXPECT_EQ(JudgeOpenLine(Bytes(in), TFileForm::Mixed), TOpenChoice::Encoded) << in;
}

// Lines rich in what the rule must get right: Thai and near misses, lead bytes, continuation
// bytes, unassigned bytes, ends of lines.
std::string RandomLine(std::mt19937& rng) {
    static const char* const kPieces[] = {"\xE0\xB8\x81", "\xE0\xB9\x80", "\xE0\xB8\xCD",
                                          "\xE2\x82\xAC", "\xC3\xB6",     "\xC2\xA0",
                                          "\xEF\xBB\xBF", "\xE0\xBA\x81", "\xF0\x9F\x98\x80"};
    static const unsigned char kInteresting[] = {0xE0, 0xE1, 0xB8, 0xB9, 0xBA, 0x80, 0x81, 0xBF,
                                                 0xA0, 0xA1, 0xDA, 0xDB, 0xDF, 0xFB, 0xFC, 0x00};
    std::uniform_int_distribution<int> length(0, 24), kind(0, 9), any(0, 255), ascii(0x20, 0x7E),
        pick(0, sizeof kInteresting - 1), piece(0, std::size(kPieces) - 1);
    std::string line;
    for (int i = length(rng); i > 0; --i) {
        const int k = kind(rng);
        if (k < 3)
            line += static_cast<char>(ascii(rng));
        else if (k < 6)
            line += kPieces[piece(rng)];
        else if (k < 8)
            line += static_cast<char>(kInteresting[pick(rng)]);
        else
            line += static_cast<char>(any(rng));
    }
    return line;
}

TEST_F(OpenRuleTest, RandomLinesUnderEveryRowMatchTheReference) {
    std::mt19937 rng(20261221);
    for (int r = 0; r < 6; ++r) {
        const auto row = static_cast<std::size_t>(r);
        for (int i = 0; i < 20000; ++i) {
            const std::string line = RandomLine(rng);
            const TExactBuffer in(line);
            const std::string want = reference::Open(line, r);
            SCOPED_TRACE("row " + std::to_string(r) + ", input " + Hex(line));
            ASSERT_EQ(KeptAsRead(JudgeOpenLine(in.View(), TFileForm::Mixed)),
                      reference::OpenKeepsAsRead(line));
            std::string opened;
            AppendOpenedLine(row, in.View(), TFileForm::Mixed, opened);
            ASSERT_EQ(Hex(opened), Hex(want));
            ASSERT_EQ(OpenedLineSize(row, in.View(), TFileForm::Mixed), want.size());
        }
    }
}

// Opening a file line by line into one buffer, as the document layer does, with lines long
// enough to be encoded in place rather than on the stack.
TEST_F(OpenRuleTest, ManyLinesIntoOneBuffer) {
    std::mt19937 rng(9);
    std::string got, want;
    for (int i = 0; i < 3000; ++i) {
        std::string line;
        while (line.size() < static_cast<std::size_t>(i % 400)) line += RandomLine(rng);
        if (i % 5 == 0) // plain source code
            for (char& ch : line)
                ch = static_cast<char>(0x20 + (static_cast<unsigned char>(ch) & 0x3F));
        const TExactBuffer in(line);
        AppendOpenedLine(0, in.View(), TFileForm::Mixed, got);
        want += reference::Open(line, 0);
        got += '\n';
        want += '\n';
    }
    EXPECT_EQ(test::FirstDifference(want, got), "");
}

std::vector<std::string> SplitLf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The files of the corpus that TIS-620 can carry without loss.
const char* const kLosslessFiles[] = {
    "dokuwiki__plugins__config__lang__th__lang.php",
    "faker__th_TH__Address.php",
    "roundcube__th_TH__labels.inc",
    "roundcube__th_TH__messages.inc",
    "symfony-intl__languages__th.php",
    "symfony-intl__locales__th.php",
    "symfony-intl__timezones__th.php",
};

TEST_F(OpenRuleTest, RealTis620LinesAreNeverTakenForUtf8) {
    if (!test::HaveCorpus()) GTEST_SKIP() << "no corpus at " << test::CorpusDir();
    int lines = 0, naiveHits = 0;
    std::vector<std::string> hits;
    for (const char* name : kLosslessFiles) {
        const auto tis = SplitLf(test::ReadFileBytes(test::CorpusDir() / "tis620" / name));
        const auto utf = SplitLf(test::ReadFileBytes(test::CorpusDir() / "utf8" / name));
        ASSERT_EQ(tis.size(), utf.size()) << name;
        for (std::size_t i = 0; i < tis.size(); ++i) {
            ++lines;
            if (tis[i].find("\xE0\xB8") != std::string::npos ||
                tis[i].find("\xE0\xB9") != std::string::npos)
                ++naiveHits;
            // A line of the UTF-8 file holds Thai exactly when its TIS-620 twin holds high bytes.
            const bool thai = tis[i] != utf[i];
            EXPECT_EQ(LineHasThaiUtf8(utf[i]), thai) << name << ":" << i + 1;
            if (LineHasThaiUtf8(tis[i]))
                hits.push_back(std::string(name) + ":" + std::to_string(i + 1));
            // Every line opens as the UTF-8 file has it.
            const std::string opened = Opened(tis[i]);
            EXPECT_EQ(opened, utf[i]) << name << ":" << i + 1;
        }
    }
    // The old "E0 B8 or E0 B9" rule took well over a hundred of these lines for UTF-8, and
    // one real word (Athens: SARA E, THO THONG, NO NU) spells an assigned Thai character.
    EXPECT_GT(naiveHits, 100);
    EXPECT_TRUE(hits.empty()) << ::testing::PrintToString(hits);
    EXPECT_GT(lines, 1000);
}

// Every file of the corpus in both encodings: how many UTF-8 lines Open garbles, and how many
// TIS-620 lines it takes for UTF-8. What is left are lines whose bytes read as either: the
// pound and yen signs, C2 A3 and C2 A5, are two TIS-620 letters each.
TEST_F(OpenRuleTest, RealFilesOpenToTheirText) {
    if (!test::HaveCorpus()) GTEST_SKIP() << "no corpus at " << test::CorpusDir();
    std::vector<std::string> garbled;
    std::size_t utf8Lines = 0, tisLines = 0, takenForUtf8 = 0;
    for (const auto& entry : std::filesystem::directory_iterator(test::CorpusDir() / "utf8")) {
        const std::string name = entry.path().filename().string();
        for (const std::string& line : SplitLf(test::ReadFileBytes(entry.path()))) {
            ++utf8Lines;
            if (Opened(line) != line) garbled.push_back(line);
        }
        for (const std::string& line :
             SplitLf(test::ReadFileBytes(test::CorpusDir() / "tis620" / name))) {
            ++tisLines;
            takenForUtf8 += JudgeOpenLine(line, TFileForm::Mixed) == TOpenChoice::AsRead;
        }
    }
    EXPECT_EQ(utf8Lines, 4001u);
    EXPECT_EQ(tisLines, 4001u);
    EXPECT_EQ(takenForUtf8, 0u);
    ASSERT_EQ(garbled.size(), 3u) << ::testing::PrintToString(garbled);
    const char* const kAmbiguous[] = {"'\xC2\xA3'", "'\xC2\xA5'", "'CN\xC2\xA5'"};
    for (const char* sign : kAmbiguous) {
        EXPECT_EQ(
            std::count_if(garbled.begin(), garbled.end(),
                          [&](const std::string& l) { return l.find(sign) != std::string::npos; }),
            1)
            << sign;
    }
}

TEST_F(OpenRuleTest, MixedFileOpensLineByLineToItsUtf8Twin) {
    if (!test::HaveCorpus()) GTEST_SKIP() << "no corpus at " << test::CorpusDir();
    const auto mixed = SplitLf(
        test::ReadFileBytes(test::CorpusDir() / "mixed" / "roundcube__th_TH__labels.mixed.inc"));
    const auto utf =
        SplitLf(test::ReadFileBytes(test::CorpusDir() / "utf8" / "roundcube__th_TH__labels.inc"));
    ASSERT_EQ(mixed.size(), utf.size());
    for (const std::size_t n : {204u, 290u}) {
        ASSERT_LT(n, mixed.size());
        const std::string& line = mixed[n - 1];
        EXPECT_TRUE(line.find("\xE0\xB8") != std::string::npos ||
                    line.find("\xE0\xB9") != std::string::npos);
        EXPECT_FALSE(LineHasThaiUtf8(mixed[n - 1])) << "line " << n;
    }
    for (std::size_t i = 0; i < mixed.size(); ++i) {
        EXPECT_EQ(Opened(mixed[i]), utf[i]) << "line " << i + 1;
    }
}

} // namespace
} // namespace orvelin
