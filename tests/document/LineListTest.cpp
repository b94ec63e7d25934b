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

} // namespace
} // namespace orvelin
