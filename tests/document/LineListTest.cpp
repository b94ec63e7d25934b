#include "document/LineList.h"

#include "support/Bytes.h"

#include <gtest/gtest.h>

#include <random>

namespace orvelin {
namespace {

std::vector<std::string> Frame(std::string_view data) {
    std::vector<std::string> lines;
    ForEachLine(data, [&](std::string_view line, TLineBreak) { lines.emplace_back(line); });
    return lines;
}

struct TFramingCase {
    const char* data;
    std::vector<std::string> lines;
};

TEST(LineListTest, FramingTable) {
    const TFramingCase cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\n", {"a"}},
        {"a\r\n\r\n", {"a", ""}},
        {"\r\n", {""}},
        {"\r\n\r\n", {"", ""}},
        {"a\nb", {"a", "b"}},
        {"a\rb\r\n", {"a", "b"}},
        {"a\n\rb", {"a", "", "b"}},
        {"a\r\r\nb", {"a", "", "b"}},
        {"a\r\nb", {"a", "b"}},
        {"\xEF\xBB\xBF"
         "a\r\n",
         {"\xEF\xBB\xBF"
          "a"}},
        {"\r", {""}},
        {"\n\n", {"", ""}},
    };
    for (const TFramingCase& c : cases) {
        SCOPED_TRACE(test::Hex(c.data));
        EXPECT_EQ(Frame(c.data), c.lines);
    }
    EXPECT_EQ(Frame(std::string("a\0b\nc", 5)),
              (std::vector<std::string>{std::string("a\0b", 3), "c"}));
}

TEST(LineListTest, BreakKindsFrameAlike) {
    std::mt19937 rng(42);
    std::uniform_int_distribution<int> lineCount(0, 12), length(0, 6), byte(0, 255),
        breakKind(0, 2);
    for (int round = 0; round < 3000; ++round) {
        std::vector<std::string> lines(static_cast<std::size_t>(lineCount(rng)));
        for (std::string& l : lines) {
            l.resize(static_cast<std::size_t>(length(rng)));
            for (char& ch : l) {
                do ch = static_cast<char>(byte(rng));
                while (ch == '\r' || ch == '\n');
            }
        }
        // The same lines with CR LF, LF, CR or a mix of them, with or without a final break.
        const char* breaks[] = {"\r\n", "\n", "\r"};
        for (int kind = 0; kind < 4; ++kind) {
            std::string data;
            std::string previous;
            for (std::size_t i = 0; i < lines.size(); ++i) {
                const bool last = i + 1 == lines.size();
                data += lines[i];
                // A last empty line needs its break to exist at all.
                if (last && !lines[i].empty() && rng() % 2) break;
                std::string br = breaks[kind < 3 ? kind : breakKind(rng)];
                // CR, an empty line, then LF would read as one CR LF break.
                if (previous == "\r" && lines[i].empty() && br == "\n") br = "\r";
                data += br;
                previous = br;
            }
            ASSERT_EQ(Frame(data), lines) << test::Hex(data);
        }
    }
}

// Each line with the break that ended it, breaks written as "+CRLF", "+LF", "+CR" or nothing.
std::vector<std::string> LinesAndBreaks(std::string_view data) {
    std::vector<std::string> out;
    ForEachLine(data, [&](std::string_view line, TLineBreak brk) {
        const char* names[] = {"", "+CRLF", "+LF", "+CR"};
        out.push_back(std::string(line) + names[static_cast<int>(brk)]);
    });
    return out;
}

TEST(LineListTest, ForEachLineHandsOverTheBreakOfEveryLine) {
    const struct {
        const char* data;
        std::vector<std::string> lines;
    } cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\n", {"a+CRLF"}},
        {"a\nb", {"a+LF", "b"}},
        {"a\rb\r\nc\n", {"a+CR", "b+CRLF", "c+LF"}},
        {"a\n\rb", {"a+LF", "+CR", "b"}},
        {"a\r\r\nb", {"a+CR", "+CRLF", "b"}},
        {"\r", {"+CR"}},
        {"\n\n", {"+LF", "+LF"}},
        {"\r\n\r", {"+CRLF", "+CR"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(test::Hex(c.data));
        EXPECT_EQ(LinesAndBreaks(c.data), c.lines);
    }

    // On any bytes: lines with their breaks give the data back, and the cut is the only one
    // the rules allow: no line holds CR or LF, a CR followed by LF is one break, and only a
    // last line that is not empty goes without a break.
    std::mt19937 rng(7);
    const char alphabet[] = {'a', '\r', '\n', '\0', '\xE0'};
    for (int round = 0; round < 5000; ++round) {
        std::string data(rng() % 10, ' ');
        for (char& ch : data) ch = alphabet[rng() % std::size(alphabet)];
        std::string joined;
        bool ended = false;
        ForEachLine(data, [&](std::string_view line, TLineBreak brk) {
            ASSERT_FALSE(ended) << "a line after one without a break";
            ended = brk == TLineBreak::None;
            ASSERT_EQ(line.find_first_of("\r\n"), std::string_view::npos);
            ASSERT_FALSE(ended && line.empty()) << "an empty last line without a break";
            joined.append(line).append(LineBreakBytes(brk));
            ASSERT_FALSE(brk == TLineBreak::Cr && joined.size() < data.size() &&
                         data[joined.size()] == '\n')
                << "CR LF cut in two";
        });
        ASSERT_EQ(joined, data) << test::Hex(data);
    }
}

} // namespace
} // namespace orvelin
