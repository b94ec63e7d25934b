#include "document/LineList.h"

#include "support/Bytes.h"

#include <gtest/gtest.h>

#include <random>

namespace orvelin {
namespace {

std::vector<std::string> Frame(std::string data) {
    TLineList list;
    list.Frame(std::move(data));
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < list.Count(); ++i) lines.emplace_back(list.Line(i));
    return lines;
}

struct FramingCase {
    const char* data;
    std::vector<std::string> lines;
};

TEST(LineListTest, FramingTable) {
    const FramingCase cases[] = {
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
    for (const FramingCase& c : cases) {
        SCOPED_TRACE(test::Hex(c.data));
        EXPECT_EQ(Frame(c.data), c.lines);
    }
    EXPECT_EQ(Frame(std::string("a\0b\nc", 5)),
              (std::vector<std::string>{std::string("a\0b", 3), "c"}));
}

TEST(LineListTest, BreakKindsFrameAlikeAndJoiningGivesTheInputBack) {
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
        TLineList list;
        for (const std::string& l : lines) list.Append(l);
        std::string joined;
        for (const std::string& l : lines) joined += l + "\r\n";
        ASSERT_EQ(list.JoinCrLf(), joined);
        ASSERT_EQ(Frame(joined), lines);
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

    // On any bytes: the same lines as Frame, and lines with their breaks give the data back.
    std::mt19937 rng(7);
    const char alphabet[] = {'a', '\r', '\n', '\0', '\xE0'};
    for (int round = 0; round < 5000; ++round) {
        std::string data(rng() % 10, ' ');
        for (char& ch : data) ch = alphabet[rng() % std::size(alphabet)];
        std::string joined;
        std::vector<std::string> lines;
        bool ended = false;
        ForEachLine(data, [&](std::string_view line, TLineBreak brk) {
            ASSERT_FALSE(ended) << "a line after one without a break";
            ended = brk == TLineBreak::None;
            lines.emplace_back(line);
            joined.append(line).append(LineBreakBytes(brk));
        });
        ASSERT_EQ(joined, data) << test::Hex(data);
        ASSERT_EQ(lines, Frame(data)) << test::Hex(data);
    }
}

} // namespace
} // namespace orvelin
