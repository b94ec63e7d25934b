#include "document/AnsiFold.h"

#include "codec/ScriptCodec.h"
#include "document/LineList.h"
#include "support/Bytes.h"

#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace orvelin {
namespace {

using test::Hex;

// The reference: every line of the text folded on its own and followed by CR LF.
std::string FoldLineByLine(std::string_view text) {
    std::string out;
    TLineBreak last = TLineBreak::None;
    ForEachLine(text, [&](std::string_view line, TLineBreak brk) {
        out += ScriptUtf8ToAnsi(line) + "\r\n";
        last = brk;
    });
    if (text.empty() || last != TLineBreak::None) out += "\r\n";
    return out;
}

std::string Fold(std::string_view text, std::size_t pieceBytes,
                 std::size_t segmentBytes = std::size_t{8} << 20, std::size_t* pieces = nullptr) {
    std::string out;
    FoldTextCrLf(
        static_cast<std::size_t>(CurrentScript), text,
        [&](std::string_view piece) {
            EXPECT_FALSE(piece.empty());
            out += piece;
            if (pieces) ++*pieces;
        },
        pieceBytes, segmentBytes);
    return out;
}

class AnsiFoldTest : public ::testing::Test {
protected:
    void TearDown() override { CurrentScript = 0; }
};

TEST_F(AnsiFoldTest, SmallTexts) {
    struct TCase {
        const char* text;
        const char* ansi;
    };
    const TCase cases[] = {
        {"", "\r\n"},
        {"a", "a\r\n"},
        {"a\n", "a\r\n\r\n"},
        {"a\nb", "a\r\nb\r\n"},
        {"a\r\nb\rc\n\nd", "a\r\nb\r\nc\r\n\r\nd\r\n"},
        {"\xE0\xB8\x81\n\xE0\xB9\x9B", "\xA1\r\n\xFB\r\n"},
        // A lead byte at a line end begins no character: it stays, and so does what is cut.
        {"\xE0\n\xE0\xB8\nx", "\xE0\r\n\xE0\xB8\r\nx\r\n"},
        // Characters without a byte leave nothing, the two that once folded into LF and CR too.
        {"\xE0\xB9\xAA\n\xE0\xB9\xAD", "\r\n\r\n"},
        {"\xE2\x80\xA6\n\xC2\xA0\xC3\xA9", "\x85\r\n\xA0\r\n"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(Hex(c.text));
        EXPECT_EQ(Hex(Fold(c.text, 256 << 10)), Hex(c.ansi));
        EXPECT_EQ(Hex(FoldLineByLine(c.text)), Hex(c.ansi));
    }
}

// Characters that once folded into LFs, in a stretch with fewer real ones: left out, the same
// bytes as folding line by line, and nothing written past the room (ASan watches).
TEST_F(AnsiFoldTest, FoldsThatMakeLineFeeds) {
    std::string text(40, 'x');
    for (int i = 0; i < 8; ++i) text += "\xE0\xB9\xAA";
    const std::string withBreak = text + "\n" + text;
    for (const std::string& t : {text, withBreak})
        for (std::size_t size : {std::size_t{20}, std::size_t{256} << 10})
            EXPECT_EQ(Hex(Fold(t, size)), Hex(FoldLineByLine(t))) << size;
}

// Random texts of the bytes that matter, cut into pieces of every size from one byte up, under
// every row: the same bytes as folding line by line.
TEST_F(AnsiFoldTest, EqualsFoldingLineByLineForAnyPieceSize) {
    const char* const bits[] = {"a",
                                "\n",
                                "\r",
                                "\r\n",
                                "\xE0",
                                "\xE0\xB8",
                                "\xE0\xB8\x81",
                                "\xE0\xB9\xAA",
                                "\xE0\xB9\xAD",
                                "\xE1\x9E\x81",
                                "\xE1",
                                "\xC3\xA9",
                                "\xE2\x80\xA6",
                                "\xC2\xA0",
                                "\xDB\x81",
                                "\xF0\x9F\x98\x80",
                                "\x81",
                                "abcdefghijklmnopqrstuvwxyz0123456789"};
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> length(0, 120), pick(0, std::size(bits) - 1), row(0, 5);
    const std::size_t sizes[] = {1, 2, 3, 4, 5, 7, 15, 16, 17, 31, 32, 33, 64, 1000};
    for (int round = 0; round < 300; ++round) {
        CurrentScript = row(rng);
        std::string text;
        for (int k = length(rng); k > 0; --k) text += bits[pick(rng)];
        const std::string want = FoldLineByLine(text);
        for (std::size_t size : sizes)
            ASSERT_EQ(Hex(Fold(text, size)), Hex(want))
                << "round " << round << ", row " << CurrentScript << ", pieces of " << size;
        // Cut into segments that threads fold side by side.
        for (std::size_t segment : {5, 64})
            ASSERT_EQ(Hex(Fold(text, 3, segment)), Hex(want))
                << "round " << round << ", row " << CurrentScript << ", segments of " << segment;
    }
}

// Megabytes of PHP-like lines: handed out in pieces of about a megabyte, the same bytes.
TEST_F(AnsiFoldTest, LargeTextsGoOutInPieces) {
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> kind(0, 9);
    std::string text;
    while (text.size() < (std::size_t{5} << 20)) {
        switch (kind(rng)) {
        case 0:
            text += "$t['x'] = '\xE0\xB8\x81\xE0\xB8\xB2\xE0\xB8\xA3';";
            break;
        case 1:
            text += "// \xE0\xB9\x80\xE0\xB8\x97\xE0\xB8\xAA";
            break;
        case 2:
            text += "\xE0";
            break; // a lead byte at the line end
        case 3:
            text += "\xE0\xB9\xAA \xE2\x80\x9C\xC3\xA9\xE2\x80\x9D";
            break; // no byte, quotes, no byte
        default:
            text += "echo $value . \"plain\";";
            break;
        }
        text += '\n';
    }
    const std::string want = FoldLineByLine(text);
    std::size_t pieces = 0;
    EXPECT_EQ(Fold(text, 256 << 10, 8 << 20, &pieces), want);
    EXPECT_GE(pieces, 4u);
    EXPECT_LE(pieces, 8u);
    // In segments of a megabyte, folded side by side.
    pieces = 0;
    EXPECT_EQ(Fold(text, 256 << 10, 1 << 20, &pieces), want);
    EXPECT_GE(pieces, 5u);
}

// A line far longer than a piece is cut inside, never inside a character.
TEST_F(AnsiFoldTest, LongLinesOfLeadBytes) {
    for (const std::string& unit :
         {std::string("\xE0\xB8\x81"), std::string("\xE0"), std::string("\xE0\xE0\xB8\x81x"),
          std::string("\xC3\xA9"), std::string("\xF0\x9F\x98\x80"),
          std::string("\xE2\x80\xA6\xE0\xB8\x81")}) {
        std::string text;
        while (text.size() < 100000) text += unit;
        text += "\n\xE0";
        EXPECT_EQ(Hex(Fold(text, 1000)), Hex(FoldLineByLine(text))) << Hex(unit);
    }
}

} // namespace
} // namespace orvelin
