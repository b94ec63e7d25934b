// Double-encoded Thai given back, and real Thai left alone. The wrong readings are made here
// with glibc's iconv (Windows-874, Windows-1252, Latin-1), not with the tables the repair
// undoes them by.
#include "document/DoubleEncoding.h"

#include "support/Bytes.h"
#include "support/Corpus.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <iconv.h>
#include <iostream>
#include <sstream>
#include <vector>

namespace orvelin {
namespace {

using test::Hex;

// UTF-8 of a code point.
std::string Utf8(char32_t cp) {
    std::string s;
    if (cp < 0x80) {
        s += static_cast<char>(cp);
    } else if (cp < 0x800) {
        s += static_cast<char>(0xC0 | (cp >> 6));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        s += static_cast<char>(0xE0 | (cp >> 12));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return s;
}

// What a reading of each byte gives, in UTF-8, by iconv; a byte iconv finds undefined is
// given as the C1 control of its value (as Windows gives it), or as U+FFFD, or dropped.
enum class TUndefined { C1, Replacement, Dropped };
using TReading = std::array<std::string, 256>;

TReading ReadingOf(const char* charset, TUndefined undefined) {
    TReading reading;
    iconv_t cd = iconv_open("UTF-8", charset);
    // NOLINTNEXTLINE(performance-no-int-to-ptr): iconv_open tells a failure by (iconv_t)-1
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << charset;
    for (unsigned b = 0; b < 256; ++b) {
        char in = static_cast<char>(b), out[8];
        char* from = &in;
        char* to = out;
        std::size_t left = 1, room = sizeof out;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd, &from, &left, &to, &room) != static_cast<std::size_t>(-1) && left == 0) {
            reading[b].assign(out, static_cast<std::size_t>(to - out));
        } else {
            reading[b] = undefined == TUndefined::C1            ? Utf8(b)
                         : undefined == TUndefined::Replacement ? Utf8(0xFFFD)
                                                                : "";
        }
    }
    iconv_close(cd);
    return reading;
}

std::string Read(std::string_view bytes, const TReading& reading) {
    std::string out;
    for (char c : bytes) out += reading[static_cast<unsigned char>(c)];
    return out;
}

const TReading& Windows874() {
    static const TReading kR = ReadingOf("CP874", TUndefined::C1);
    return kR;
}

struct TWay {
    const char* name;
    std::string (*apply)(std::string_view);
};

const TWay kWays[] = {
    {"Windows-874, undefined bytes as C1 controls",
     [](std::string_view s) { return Read(s, Windows874()); }},
    {"Windows-1252",
     [](std::string_view s) {
         static const TReading kR = ReadingOf("CP1252", TUndefined::C1);
         return Read(s, kR);
     }},
    {"Latin-1",
     [](std::string_view s) {
         static const TReading kR = ReadingOf("ISO-8859-1", TUndefined::C1);
         return Read(s, kR);
     }},
    {"Windows-874 twice",
     [](std::string_view s) { return Read(Read(s, Windows874()), Windows874()); }},
};

const std::string kThaiLanguage = "$txt =\"\xE0\xB8\xA0\xE0\xB8\xB2\xE0\xB8\xA9\xE0\xB8\xB2"
                                  "\xE0\xB9\x84\xE0\xB8\x97\xE0\xB8\xA2\";"; // ภาษาไทย
const std::string kHello = "echo '\xE0\xB8\xAA\xE0\xB8\xA7\xE0\xB8\xB1\xE0\xB8\xAA\xE0\xB8\x94"
                           "\xE0\xB8\xB5';"; // สวัสดี

TEST(DoubleEncodingTest, EachWrongReadingIsUndone) {
    for (const TWay& way : kWays) {
        for (const std::string& line : {kThaiLanguage, kHello}) {
            SCOPED_TRACE(std::string(way.name) + ": " + line);
            const std::string twice = way.apply(line);
            ASSERT_NE(twice, line);
            std::string out = "kept ";
            EXPECT_EQ(RepairLine(twice, out), TRepairVerdict::Repaired) << twice;
            EXPECT_EQ(out, "kept " + line);
        }
    }
    // As it was found in a real file: 0xA0 a no-break space, 0x97 an em dash, 0x84 the C1
    // control U+0084.
    const std::string ae = "\xE0\xB9\x80\xE0\xB8\x98", ne = "\xE0\xB9\x80\xE0\xB8\x99";
    const std::string seen = "$txt =\"" + ae + "\xC2\xA0" + ae + "\xE0\xB8\x92" + ae +
                             "\xE0\xB8\x89" + ae + "\xE0\xB8\x92" + ne + "\xC2\x84" + ae +
                             "\xE2\x80\x94" + ae + "\xE0\xB8\x82\";"; // เธ เธฒเธฉเธฒเนเธ—เธข
    std::string out;
    EXPECT_EQ(RepairLine(seen, out), TRepairVerdict::Repaired);
    EXPECT_EQ(out, kThaiLanguage);
    // And à¸ªà¸§à¸±à¸ªà¸”à¸µ, as users of PHP and MySQL report it.
    out.clear();
    EXPECT_EQ(RepairLine("\xC3\xA0\xC2\xB8\xC2\xAA\xC3\xA0\xC2\xB8\xC2\xA7\xC3\xA0\xC2\xB8"
                         "\xC2\xB1\xC3\xA0\xC2\xB8\xC2\xAA\xC3\xA0\xC2\xB8\xE2\x80\x9D"
                         "\xC3\xA0\xC2\xB8\xC2\xB5",
                         out),
              TRepairVerdict::Repaired);
    EXPECT_EQ(out, "\xE0\xB8\xAA\xE0\xB8\xA7\xE0\xB8\xB1\xE0\xB8\xAA\xE0\xB8\x94\xE0\xB8\xB5");
}

TEST(DoubleEncodingTest, WhatIsNotClearlyDoubleEncodedStays) {
    const struct {
        std::string line;
        const char* what;
    } cases[] = {
        {"", "empty"},
        {"<?php echo $x; // nothing to see", "ASCII"},
        {kThaiLanguage, "real Thai"},
        {"\xE0\xB9\x80\xE0\xB8\x98\xE0\xB8\xAD", "เธอ, she: also what อ becomes"},
        {"$a = '\xE0\xB9\x80\xE0\xB8\x98\xE0\xB8\xAD\xE0\xB9\x84\xE0\xB8\x9B\xE0\xB9\x82\xE0\xB8"
         "\xA3\xE0\xB8\x87\xE0\xB9\x80\xE0\xB8\xA3\xE0\xB8\xB5\xE0\xB8\xA2\xE0\xB8\x99';",
         "เธอไปโรงเรียน, she goes to school"},
        {"\xC3\xA0 la carte, caf\xC3\xA9", "French"},
        {"\xE0\xB9\x80\xE0\xB8\x98\xE0\xB8\x81 \xE2\x80\x94 ok", "one character's worth"},
    };
    for (const auto& c : cases) {
        std::string out;
        EXPECT_EQ(RepairLine(c.line, out), TRepairVerdict::Clean) << c.what;
        EXPECT_EQ(out, "") << c.what;
    }
}

// A reading that lost bytes (U+FFFD, or nothing, for those it finds undefined) is never
// guessed at: said to be double-encoded, and left.
TEST(DoubleEncodingTest, LostBytesLeaveTheLine) {
    const TReading replaced = ReadingOf("CP874", TUndefined::Replacement);
    const TReading dropped = ReadingOf("CP874", TUndefined::Dropped);
    // กขค: their third bytes 0x81..0x84 are bytes Windows-874 leaves undefined.
    const std::string line = "$k = '\xE0\xB8\x81\xE0\xB8\x82\xE0\xB8\x84\xE0\xB8\xB2';";
    for (const TReading* r : {&replaced, &dropped}) {
        const std::string twice = Read(line, *r);
        std::string out;
        EXPECT_EQ(RepairLine(twice, out), TRepairVerdict::Unrepairable) << twice;
        EXPECT_EQ(out, "");
    }
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

bool HasThai(const std::string& line) {
    return line.find("\xE0\xB8") != std::string::npos || line.find("\xE0\xB9") != std::string::npos;
}

std::vector<std::filesystem::path> CorpusFiles(std::initializer_list<const char*> folders) {
    std::vector<std::filesystem::path> files;
    for (const char* folder : folders) {
        if (!std::filesystem::is_directory(test::CorpusDir() / folder)) continue;
        for (const auto& e : std::filesystem::directory_iterator(test::CorpusDir() / folder))
            files.push_back(e.path());
    }
    return files;
}

// Every line with Thai of the real UTF-8 files, encoded twice in each of four ways, comes back
// byte for byte: nearly all of them.
TEST(DoubleEncodingTest, RealThaiLinesComeBackFromEveryWay) {
    if (!test::HaveCorpus()) GTEST_SKIP() << "no corpus";
    std::vector<std::filesystem::path> files = CorpusFiles({"utf8"});
    files.push_back(test::CorpusDir() / "legacy" / "xiterm+thai__README.thai-UTF-8.ref");
    for (const TWay& way : kWays) {
        std::size_t lines = 0, back = 0;
        std::vector<std::string> missed;
        for (const auto& file : files) {
            for (const std::string& line : Lines(test::ReadFileBytes(file))) {
                if (!HasThai(line)) continue;
                ++lines;
                std::string out;
                const TRepairVerdict v = RepairLine(way.apply(line), out);
                if (v == TRepairVerdict::Repaired && out == line)
                    ++back;
                else if (missed.size() < 10)
                    missed.push_back(line);
            }
        }
        std::cout << "[ REPAIRED ] " << way.name << ": " << back << " of " << lines << "\n";
        for (const std::string& m : missed) std::cout << "    not given back: " << m << "\n";
        EXPECT_GE(lines, 2900u);
        EXPECT_GE(back * 100, lines * 99) << way.name;
    }
}

// No line of a real file, UTF-8 or TIS-620, is touched or reported.
TEST(DoubleEncodingTest, RealLinesAreLeftAlone) {
    if (!test::HaveCorpus()) GTEST_SKIP() << "no corpus";
    std::size_t lines = 0;
    for (const auto& file : CorpusFiles({"utf8", "tis620", "mixed", "legacy"})) {
        for (const std::string& line : Lines(test::ReadFileBytes(file))) {
            ++lines;
            std::string out;
            EXPECT_EQ(RepairLine(line, out), TRepairVerdict::Clean)
                << file.filename() << ": " << line;
        }
    }
    EXPECT_GT(lines, 10000u);
}

// No word of a Thai word list, each taken as a line, is touched or reported.
TEST(DoubleEncodingTest, DictionaryWordsAreLeftAlone) {
    const std::filesystem::path dic = "/usr/share/hunspell/th_TH.dic";
    if (!std::filesystem::exists(dic)) GTEST_SKIP() << "no " << dic << " (hunspell-th)";
    std::size_t words = 0, touched = 0;
    for (std::string word : Lines(test::ReadFileBytes(dic))) {
        if (const auto slash = word.find('/'); slash != std::string::npos) word.resize(slash);
        if (!HasThai(word)) continue;
        ++words;
        std::string out;
        if (RepairLine(word, out) != TRepairVerdict::Clean && ++touched <= 10)
            ADD_FAILURE() << "touched: " << word << " -> " << out;
    }
    EXPECT_EQ(touched, 0u);
    EXPECT_GT(words, 10000u);
}

} // namespace
} // namespace orvelin
