/*
 * Checks the PHP tokenizer's class for each byte and the state it returns, on written-out
 * snippets, random texts, very long inputs and real files. Almost every test goes through
 * Tokenize, which runs Classify on a copy of the text, and compares runs of classes through
 * Listing, so that a failure shows line, column and text. The state returned for one piece is
 * passed in with the next, and has to go to the same tokenizer, because a heredoc's state stands
 * for a label which that tokenizer has met. The tests on real files are skipped when the corpus is
 * absent.
 */
#include "php/PhpTokenizer.h"

#include "support/Bytes.h"
#include "support/Corpus.h"
#include "support/Golden.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace orvelin::php {
namespace {

using test::Bytes;
using test::Hex;
using test::TExactBuffer;
using TClass = TTokenClass;

// A value outside the enum falls through to the last return, so a listing can still show a byte
// that Classify left unwritten.
const char* Name(TClass c) {
    switch (c) {
    case TClass::Space:
        return "Space";
    case TClass::Comment:
        return "Comment";
    case TClass::Identifier:
        return "Identifier";
    case TClass::InvalidSymbol:
        return "InvalidSymbol";
    case TClass::ReservedWord:
        return "ReservedWord";
    case TClass::Number:
        return "Number";
    case TClass::String:
        return "String";
    case TClass::Symbol:
        return "Symbol";
    case TClass::Variable:
        return "Variable";
    }
    return "(not a class)";
}

bool IsValid(TClass c) {
    return static_cast<int>(c) < kTokenClassCount; // TTokenClass is unsigned
}

// Classes of every byte of `text`, from a buffer of its exact size, with the end state.
struct TResult {
    std::vector<TClass> classes;
    // Goes in with the text that follows; kStart means that no construct is open.
    TLexState state;
};

TResult Tokenize(TPhpTokenizer& tokenizer, std::string_view text, TLexState state = kStart) {
    const TExactBuffer in(text);
    // The fill of 0xEE is no class, so an entry that Classify skips fails IsValid and shows in a
    // listing as "(not a class)".
    TResult r{std::vector<TClass>(text.size(), static_cast<TClass>(0xEE)), kStart};
    r.state = tokenizer.Classify(in.View(), state, r.classes.data());
    return r;
}

// Keeps a run on one line of the listing, and escapes the quote and the backslash so that the
// quoted text reads in one way only.
std::string Escaped(std::string_view bytes) {
    std::string out;
    char cell[8];
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if (b == '\\' || b == '"') {
            out += '\\';
            out += ch;
        } else if (b == '\n') {
            out += "\\n";
        } else if (b == '\r') {
            out += "\\r";
        } else if (b == '\t') {
            out += "\\t";
        } else if (b < 0x20 || b == 0x7F) {
            std::snprintf(cell, sizeof cell, "\\x%02X", b);
            out += cell;
        } else {
            out += ch; // bytes of 0x80 and above as they are: the corpus is UTF-8
        }
    }
    return out;
}

// One line per run of equal classes: `line:col class "text"`, lines and columns from 1, columns
// in bytes.
std::string Listing(std::string_view text, const std::vector<TClass>& classes,
                    bool withText = true) {
    // For "$a=1" this gives 1:1 Variable "$a", 1:3 Symbol "=" and 1:4 Number "1", each on its own
    // line. Neighbouring tokens of one class come out as one run, so a listing compares classes
    // and not token boundaries.
    std::string out;
    std::size_t line = 1, col = 1;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t j = i + 1;
        while (j < text.size() && classes[j] == classes[i]) ++j;
        out += std::to_string(line) + ":" + std::to_string(col) + " " + Name(classes[i]);
        // Without the text a run shows its length in bytes instead, which is the form the golden
        // listings use.
        out += withText ? " \"" + Escaped(text.substr(i, j - i)) + "\"\n"
                        : " " + std::to_string(j - i) + "\n";
        // Moves the position over the run just written. A lone CR ends a line, while the CR of a
        // CR LF takes no column and leaves the line end to its LF: in "a\r\nb" the break is at 1:2
        // and "b" at 2:1.
        for (; i < j; ++i) {
            const bool lf = text[i] == '\n', cr = text[i] == '\r';
            if (lf || (cr && (i + 1 == text.size() || text[i + 1] != '\n'))) {
                ++line;
                col = 1;
            } else if (!cr) {
                ++col;
            }
        }
    }
    return out;
}

// Offsets just past each line break of `text` (LF, or CR without LF after it), its end aside.
std::vector<std::size_t> LineEnds(std::string_view text) {
    std::vector<std::size_t> ends;
    // Stops one short of the end, so text[i + 1] is in range and a break that closes the text is
    // not listed; callers add text.size() themselves. "a\r\nb\rc" gives 3 and 5, and an empty text
    // gives none.
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == '\n' || (text[i] == '\r' && text[i + 1] != '\n')) ends.push_back(i + 1);
    }
    return ends;
}

struct TToken {
    TClass cls;
    std::string_view text;
};

struct TSnippet {
    const char* what;
    // Where two neighbours have the same class, as "1.5" and ".5" do, the split is only for the
    // reader: the test sees one run.
    std::vector<TToken> tokens; // the text is their concatenation
};

constexpr TClass kSp = TClass::Space, kCm = TClass::Comment, kId = TClass::Identifier,
                 kBad = TClass::InvalidSymbol, kKw = TClass::ReservedWord, kNum = TClass::Number,
                 kStr = TClass::String, kSym = TClass::Symbol, kVar = TClass::Variable;

using namespace std::string_view_literals;

// Every text starts in code and is classified whole. A token that holds a NUL needs the sv suffix,
// since a plain literal would end at it and add no byte to the text.
const TSnippet kSnippets[] = {
    {"assignment", {{kVar, "$a"}, {kSp, " "}, {kSym, "="}, {kSp, " "}, {kStr, "'x'"}, {kSym, ";"}}},
    {"keywords in any case, a keyword prefix is a name",
     {{kKw, "IF"},   {kSp, " "},           {kSym, "("},       {kVar, "$x"},
      {kSym, ")"},   {kSp, " "},           {kKw, "Function"}, {kSp, " "},
      {kId, "iffy"}, {kSym, "()"},         {kSp, " "},        {kKw, "elseif"},
      {kSp, " "},    {kId, "else_if"},     {kSp, " "},        {kKw, "__CLASS__"},
      {kSp, " "},    {kKw, "InstanceOf"},  {kSp, " "},        {kKw, "NULL"},
      {kSp, " "},    {kId, "i"},           {kSp, " "},        {kId, "functions"},
      {kSp, " "},    {kKw, "include_once"}}},
    {"a name longer than every keyword", {{kId, "__namespace__namespace"}}},
    {"Thai in a string, a comment and a name",
     {{kVar, "$ชื่อ"},
      {kSp, " "},
      {kSym, "="},
      {kSp, " "},
      {kStr, "\"สวัสดี\""},
      {kSym, ";"},
      {kSp, " "},
      {kCm, "// ความเห็น ?> ยังเป็นความเห็น"},
      {kSp, "\n"},
      {kId, "function\xE0\xB8\x81"},
      {kSym, "("},
      {kVar, "$\xE0\xB8\x81"},
      {kSym, ")"},
      {kSp, " "},
      {kCm, "# ก"},
      {kSp, "\r\n"},
      {kId, "\xA1\xD2\xC3"},
      {kSp, " "},
      {kId, "x\xE0\xB8"},
      {kSym, "-"},
      {kId, "\x81"}}},
    {"numbers",
     {{kNum, "0"},      {kSp, " "}, {kNum, "42"},      {kSp, " "}, {kNum, "1_000_000"},  {kSp, " "},
      {kNum, "0x1F"},   {kSp, " "}, {kNum, "0XaB_cD"}, {kSp, " "}, {kNum, "0b1010"},     {kSp, " "},
      {kNum, "0o17"},   {kSp, " "}, {kNum, "017"},     {kSp, " "}, {kNum, "1.5"},        {kSp, " "},
      {kNum, ".5"},     {kSp, " "}, {kNum, "1."},      {kSp, " "}, {kNum, "1e10"},       {kSp, " "},
      {kNum, "1.5E-3"}, {kSp, " "}, {kNum, "2e+7"},    {kSp, " "}, {kNum, "1_0.2_5e1_0"}}},
    {"what cannot go on a number starts the next token",
     {{kNum, "1"}, {kId, "_"},    {kSp, " "},   {kNum, "0"}, {kId, "x"},    {kSp, " "},
      {kNum, "1"}, {kId, "e"},    {kSym, "+"},  {kSp, " "},  {kNum, "1"},   {kId, "__0"},
      {kSp, " "},  {kNum, "0"},   {kId, "b2"},  {kSp, " "},  {kNum, "123"}, {kId, "abc"},
      {kSp, " "},  {kNum, "1.5"}, {kNum, ".5"}, {kSp, " "},  {kSym, "."},   {kId, "e5"},
      {kSp, " "},  {kVar, "$a"},  {kSym, "."},  {kVar, "$b"}}},
    {"dollar signs",
     {{kSym, "$"},
      {kSp, " "},
      {kVar, "$$a"},
      {kSp, " "},
      {kSym, "$$"},
      {kSp, " "},
      {kSym, "${"},
      {kId, "x"},
      {kSym, "}"},
      {kSp, " "},
      {kSym, "$"},
      {kNum, "1"},
      {kSp, " "},
      {kVar, "$_"},
      {kSym, "$"}}},
    {"open and close tags",
     {{kSym, "<?php"}, {kSp, " "},        {kKw, "echo"},   {kSp, " "},   {kNum, "1"},
      {kSym, ";"},     {kSp, " "},        {kSym, "?><?="}, {kSp, " "},   {kVar, "$a"},
      {kSp, " "},      {kSym, "?><?PHP"}, {kSp, "\n"},     {kSym, "<?"}, {kId, "phpx"},
      {kSp, " "},      {kSym, "<?"},      {kId, "xml"},    {kSp, " "},   {kSym, "<?php"}}},
    {"escapes in strings",
     {{kStr, "'it\\'s'"},
      {kSp, " "},
      {kStr, "'a\\\\'"},
      {kId, "b"},
      {kSp, " "},
      {kStr, "\"q\\\"q\""},
      {kSp, " "},
      {kStr, "'c:\\n\\\\'"},
      {kSym, ";"},
      {kSp, " "},
      {kStr, "`ls \\`x\\``"},
      {kSp, " "},
      {kStr, "\"a'b`c\""},
      {kSp, " "},
      {kStr, "'a\"b'"}}},
    {"a block comment over three lines",
     {{kId, "a"},
      {kSp, " "},
      {kCm, "/* one\n * two ' \" <<<X\n three */"},
      {kSp, " "},
      {kId, "b"},
      {kCm, "/**/"},
      {kId, "c"},
      {kCm, "/*/ d */"},
      {kSym, "*/"}}},
    {"symbols and invalid bytes", {{kSym, "()[]{};,"}, {kSp, " "},     {kSym, "."},
                                   {kSp, " "},         {kSym, "+-*"},  {kSp, " "},
                                   {kSym, "/"},        {kSp, " "},     {kSym, "%=<>!&|^~?:@\\"},
                                   {kSp, " \t\v\f"},   {kId, "Foo"},   {kSym, "\\"},
                                   {kId, "Bar"},       {kSym, "::"},   {kKw, "class"},
                                   {kSym, "->"},       {kId, "x"},     {kBad, "\x01\x1B"},
                                   {kSym, "<"},        {kBad, "\x7F"}, {kSp, " "},
                                   {kBad, "\0"sv}}},
    {"an attribute is code, a hash comment is not",
     {{kSym, "#["},
      {kId, "Attr"},
      {kSym, "]"},
      {kSp, " "},
      {kCm, "#comment"},
      {kSp, "\n"},
      {kSym, "["},
      {kSym, "#["}}},
    {"heredoc with an indented closing label",
     {{kVar, "$s"},
      {kSp, " "},
      {kSym, "="},
      {kSp, " "},
      {kStr, "<<<EOT\n  ก {$x} \"q\" 'q' /* no */\n  EOTX\nx EOT\n  EOT"},
      {kSym, ";"},
      {kSp, "\n"},
      {kId, "EOT"},
      {kSym, ";"}}},
    {"nowdoc and quoted heredoc, closed before a comma and a bracket",
     {{kId, "f"},
      {kSym, "("},
      {kStr, "<<<'NOW'\nline \\'\n\tNOW"},
      {kSym, ","},
      {kSp, " "},
      {kStr, "<<< \"Q_1\"\r\n\r\nQ_1"},
      {kSym, ")"}}},
    {"empty heredoc, label at the end of the text", {{kStr, "<<<A\nA"}}},
    {"what opens no heredoc",
     {{kSym, "<<<"},
      {kId, "EOT"},
      {kSp, " "},
      {kId, "x"},
      {kSp, "\n"},
      {kSym, "<<<"},
      {kStr, "'A'"},
      {kId, "B"},
      {kSp, "\n"},
      {kSym, "<<"},
      {kSp, " "},
      {kNum, "1"},
      {kSp, " "},
      {kSym, "<<<"},
      {kSp, "\n"},
      {kSym, "<<<"},
      {kNum, "1"}}},
    {"unterminated single-quoted string", {{kId, "x"}, {kStr, "'abc\n def"}}},
    {"unterminated double-quoted string ending on a backslash", {{kStr, "\"abc\\"}}},
    {"unterminated heredoc", {{kStr, "<<<X\nabc\n X_"}}},
    {"unterminated block comment", {{kCm, "/* abc *"}}},
};

TEST(PhpTokenizerTest, SnippetsGetTheirClasses) {
    // One tokenizer serves all the snippets; those that end inside a string or heredoc don't
    // affect the next, because Tokenize begins at kStart unless told otherwise.
    TPhpTokenizer tokenizer;
    for (const TSnippet& s : kSnippets) {
        SCOPED_TRACE(s.what);
        std::string text;
        std::vector<TClass> want;
        for (const TToken& t : s.tokens) {
            text += t.text;
            // One entry for every byte of the token, as Classify writes them: "()" adds Symbol
            // twice.
            want.insert(want.end(), t.text.size(), t.cls);
        }
        EXPECT_EQ(Listing(text, Tokenize(tokenizer, text).classes), Listing(text, want));
    }
}

// Each line on its own after the state of the one before: where every state leads.
struct TLines {
    const char* what;
    std::vector<std::string_view> lines;
    std::vector<bool> open; // whether the state after each line is other than kStart
};

// Several lines close one construct and open another. In "strings", the second line ends the
// single quotes and opens double ones, the third ends those and opens a backtick, and the last
// closes it. In "heredoc", the third line closes EOT and opens a nowdoc labelled B.
const TLines kLineCases[] = {
    {"code", {"$a = 1;\n", "echo $a; // x\n"}, {false, false}},
    {"block comment", {"/* a\n", "b\n", "*/ $c\n"}, {true, true, false}},
    {"strings", {"'a\n", "b' \"c\n", "\" `d\r", "`\r\n"}, {true, true, true, false}},
    {"heredoc", {"<<<EOT\n", "  x\n", "  EOT, <<<'B'\n", "B;\n"}, {true, true, true, false}},
    {"line comment", {"# a\n", "$b"}, {false, false}},
};

TEST(PhpTokenizerTest, StateAfterEachLine) {
    TPhpTokenizer tokenizer;
    for (const TLines& c : kLineCases) {
        SCOPED_TRACE(c.what);
        TLexState state = kStart;
        for (std::size_t i = 0; i < c.lines.size(); ++i) {
            // The state has to go back to the tokenizer that gave it, as the heredoc case depends
            // on the label met in an earlier line.
            state = Tokenize(tokenizer, c.lines[i], state).state;
            EXPECT_EQ(state != kStart, c.open[i]) << "after line " << i + 1;
        }
    }
}

TEST(PhpTokenizerTest, EmptyTextAndUnknownStates) {
    TPhpTokenizer tokenizer;
    // Three states that are really in use, taken from unfinished texts so that the test need not
    // know how a state is built. The checks below make sure that they differ, without which the
    // made-up ones would prove little.
    const TLexState comment = Tokenize(tokenizer, "/*").state;
    const TLexState heredoc = Tokenize(tokenizer, "<<<EOT\n").state;
    const TLexState second = Tokenize(tokenizer, "<<<B\n").state;
    ASSERT_NE(comment, kStart);
    ASSERT_NE(heredoc, kStart);
    ASSERT_NE(comment, heredoc);
    ASSERT_NE(second, heredoc);
    // The tokenizer has seen two labels; a third step the same way names one it has not.
    const TLexState unseen = second + (second - heredoc);

    // None of these is a state that the tokenizer has given out. Each must act as kStart, in the
    // classes and in the state at the end.
    const TLexState garbage[] = {-1,
                                 std::numeric_limits<TLexState>::min(),
                                 std::numeric_limits<TLexState>::max(),
                                 unseen,
                                 heredoc + (1 << 20),
                                 comment + (1 << 10), // a label on a state that takes none
                                 0x7FFF'FFF0};
    // With no text the state comes back as it was given, even an unknown one; only classifying
    // bytes replaces it.
    for (const TLexState s : {kStart, comment, heredoc, garbage[0], garbage[1], garbage[3]}) {
        TClass unused{};
        EXPECT_EQ(tokenizer.Classify({}, s, &unused), s);
    }

    // Begins with what would close a heredoc or a comment, so that taking a bad state for either
    // would change the classes. It ends in an open comment, so the end state to match is not
    // kStart.
    const std::string text = "EOT */ 'a' $b /* c\n";
    const TResult fresh = Tokenize(tokenizer, text, kStart);
    for (const TLexState s : garbage) {
        SCOPED_TRACE(s);
        const TResult r = Tokenize(tokenizer, text, s);
        EXPECT_EQ(Listing(text, r.classes), Listing(text, fresh.classes));
        EXPECT_EQ(r.state, fresh.state);
    }
    // The states that do exist lead elsewhere.
    EXPECT_EQ(Tokenize(tokenizer, "EOT", heredoc).classes, std::vector<TClass>(3, kStr));
    EXPECT_EQ(Tokenize(tokenizer, "B", second).classes, std::vector<TClass>(1, kStr));
    EXPECT_EQ(Tokenize(tokenizer, "*/", comment).classes, std::vector<TClass>(2, kCm));
}

// A text cut inside a line: the constructs that run on take up again in the next piece. (Tokens
// whose class depends on what follows, "if" against "iffy", cannot.)
struct TCut {
    const char* what;
    std::string_view head;
    // Classes expected for the second piece alone. Each tail also has to close what the head
    // opened, since the test wants kStart at its end.
    std::vector<TToken> tail;
};

// The last two cases differ in what the state must remember of the line: after blanks alone, "Z"
// closes the heredoc, but after "x" the " Z" is still body, and only the "Z" of the next line
// closes it.
const TCut kCuts[] = {
    {"line comment", "$a; // x", {{kCm, " y ?> z"}, {kSp, "\n"}, {kVar, "$b"}}},
    {"hash comment", "#", {{kCm, "x"}, {kSp, "\r"}, {kId, "y"}}},
    {"block comment", "/* a", {{kCm, " */"}, {kId, "b"}}},
    {"string", "'ab", {{kStr, "c'"}, {kSp, " "}, {kId, "d"}}},
    {"backtick string", "`a", {{kStr, "b`"}, {kSym, ";"}}},
    {"blanks before a closing label", "<<<Z\n  ", {{kStr, "Z"}, {kSym, ";"}}},
    {"inside a heredoc line", "<<<Z\nx", {{kStr, " Z\nZ"}, {kSym, ")"}}},
};

TEST(PhpTokenizerTest, PiecesCutInsideALineGoOnInTheirConstruct) {
    TPhpTokenizer tokenizer;
    for (const TCut& c : kCuts) {
        SCOPED_TRACE(c.what);
        std::string tail;
        std::vector<TClass> want;
        for (const TToken& t : c.tail) {
            tail += t.text;
            want.insert(want.end(), t.text.size(), t.cls);
        }
        const TResult head = Tokenize(tokenizer, c.head);
        // Only the state joins the two calls; the tokenizer is not given the head's bytes again.
        const TResult rest = Tokenize(tokenizer, tail, head.state);
        EXPECT_EQ(Listing(tail, rest.classes), Listing(tail, want));
        EXPECT_EQ(rest.state, kStart);
        // As in the whole text.
        const TResult whole = Tokenize(tokenizer, std::string(c.head) + tail);
        // The tail of the whole text must get the same classes, which shows that the expected ones
        // are not peculiar to the cut.
        EXPECT_EQ(std::vector<TClass>(whole.classes.begin() + c.head.size(), whole.classes.end()),
                  want);
    }
}

// Texts rich in what carries state: quotes, comment marks, heredoc openers and labels, line
// breaks of all three kinds, escapes, Thai bytes and the odd random byte.
std::string RandomPhp(std::mt19937& rng) {
    static const char* const kPieces[] = {
        "'",        "\"",   "`",        "\\",         "/*",
        "*/",       "//",   "#",        "#[",         "*",
        "/",        "<<<",  "<<<EOT\n", "<<<'EOD'\n", "<<< \"EOT\"\r\n",
        "<<<EOT",   "EOT",  "EOD",      "  EOT;",     "\tEOD,",
        "EOTX",     "\n",   "\r\n",     "\r",         " ",
        "\t",       "$",    "$a",       "$$b",        "0x1F",
        "1.5e3",    "12",   ".",        "_",          "ก",
        "\xE0\xB8", "\x81", "\xA1",     "if",         "IF",
        "x",        "?>",   "<?php",    "<?",         ";",
        "(",        "\n\n"};
    // The bounds are inclusive, hence the size less one. A text has 0 to 80 pieces and may be
    // empty; about one piece in 20 is a single byte of any value in place of an entry from the
    // table.
    std::uniform_int_distribution<int> count(0, 80), pick(0, std::size(kPieces) - 1), chance(0, 19),
        any(0, 255);
    std::string text;
    for (int n = count(rng); n > 0; --n) {
        if (chance(rng) == 0)
            text += static_cast<char>(any(rng));
        else
            text += kPieces[pick(rng)];
    }
    return text;
}

TEST(PhpTokenizerTest, PiecesSplitAtLineEndsGiveTheWholeTextsClasses) {
    // The fixed seed makes a run repeat the same texts with a given standard library; another
    // library's distributions may draw others.
    std::mt19937 rng(20261221);
    TPhpTokenizer tokenizer; // one for all texts, as in the editor: labels pile up
    int splits = 0;
    for (int n = 0; n < 3000; ++n) {
        const std::string text = RandomPhp(rng);
        SCOPED_TRACE(Escaped(text));
        const TResult whole = Tokenize(tokenizer, text);
        for (const TClass c : whole.classes) ASSERT_TRUE(IsValid(c));

        // A fresh tokenizer gives the same classes: what it saw before does not matter.
        TPhpTokenizer fresh;
        // The end states are left out here: a heredoc's state depends on the labels met before,
        // and the two tokenizers have not met the same ones.
        ASSERT_EQ(Tokenize(fresh, text).classes, whole.classes);

        // Split in two at each line end.
        for (const std::size_t at : LineEnds(text)) {
            const TResult head = Tokenize(tokenizer, std::string_view(text).substr(0, at));
            // The tail is classified from the head's end state alone. Its own end state must equal
            // that of the whole text, so a label met again has to lead to the same state as the
            // first time.
            const TResult tail = Tokenize(tokenizer, std::string_view(text).substr(at), head.state);
            std::vector<TClass> joined = head.classes;
            joined.insert(joined.end(), tail.classes.begin(), tail.classes.end());
            ASSERT_EQ(Listing(text, joined), Listing(text, whole.classes)) << "split at " << at;
            ASSERT_EQ(tail.state, whole.state) << "split at " << at;
            ++splits;
        }

        // Line by line, the state after each line is the one that its prefix ends in.
        TLexState state = kStart;
        std::size_t from = 0;
        std::vector<TClass> joined;
        std::vector<std::size_t> ends = LineEnds(text);
        // Adds the last line, which LineEnds leaves out. An empty text gives one empty piece, and
        // the state stays kStart.
        ends.push_back(text.size());
        for (const std::size_t at : ends) {
            const TResult line =
                Tokenize(tokenizer, std::string_view(text).substr(from, at - from), state);
            joined.insert(joined.end(), line.classes.begin(), line.classes.end());
            state = line.state;
            from = at;
            // Finds a state that is wrong after some line even where the classes further on happen
            // to agree.
            ASSERT_EQ(state, Tokenize(tokenizer, std::string_view(text).substr(0, at)).state)
                << "after the line that ends at " << at;
        }
        ASSERT_EQ(Listing(text, joined), Listing(text, whole.classes));
    }
    // Without this the test could pass on texts that have hardly any line breaks to split at.
    EXPECT_GT(splits, 10000); // the texts do have many lines
}

TEST(PhpTokenizerTest, RealFilesClassifyTheSameLineByLine) {
    if (!test::HaveCorpus()) GTEST_SKIP() << "no corpus at " << test::CorpusDir();
    int files = 0;
    for (const char* dir : {"utf8", "tis620", "mixed"}) {
        for (const auto& entry : std::filesystem::directory_iterator(test::CorpusDir() / dir)) {
            SCOPED_TRACE(entry.path().string());
            const std::string text = test::ReadFileBytes(entry.path());
            TPhpTokenizer tokenizer;
            const TResult whole = Tokenize(tokenizer, text);
            // Each file of the corpus is expected to end outside every string, comment and
            // heredoc; one that doesn't fails here.
            EXPECT_EQ(whole.state, kStart);
            TLexState state = kStart;
            std::size_t from = 0;
            std::vector<TClass> joined;
            std::vector<std::size_t> ends = LineEnds(text);
            ends.push_back(text.size());
            for (const std::size_t at : ends) {
                const TResult line =
                    Tokenize(tokenizer, std::string_view(text).substr(from, at - from), state);
                joined.insert(joined.end(), line.classes.begin(), line.classes.end());
                state = line.state;
                from = at;
            }
            // Compared as a plain truth value, so a mismatch in a large file is reported without
            // printing the elements.
            EXPECT_TRUE(joined == whole.classes);
            ++files;
        }
    }
    // Catches a corpus that is there but incomplete, for which the loop would pass after fewer
    // files.
    EXPECT_GE(files, 19);
}

// Any bytes: every entry gets a class, and the classes that only some bytes can have go only to
// those bytes.
TEST(PhpTokenizerTest, RandomBytesAreAccepted) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> length(0, 300), any(0, 255), low(0, 40);
    TPhpTokenizer tokenizer;
    for (int n = 0; n < 20000; ++n) {
        std::string text(static_cast<std::size_t>(length(rng)), '\0');
        // The dense half draws from 20 characters that open, close or escape something. The draw
        // of 0 to 40 is taken modulo 20, so the line feed at index 0 comes up for 3 values in 41
        // and each other character for 2.
        const bool dense = n % 2 == 0; // half of them heavy in ASCII punctuation and controls
        for (char& ch : text)
            ch = static_cast<char>(dense ? "\n'\"`/*#<$\\?>.0xEe_ a"[low(rng) % 20] : any(rng));
        // One text in three starts inside a block comment, and as n % 2 and n % 3 vary
        // independently, both kinds of text do so.
        const TResult r =
            Tokenize(tokenizer, text, n % 3 == 0 ? Tokenize(tokenizer, "/*").state : kStart);
        for (std::size_t i = 0; i < text.size(); ++i) {
            const auto b = static_cast<unsigned char>(text[i]);
            // The range from tab to CR takes in LF, vertical tab and form feed. What is below 0x20
            // outside it, and 0x7F, counts as a control.
            const bool blank = b == ' ' || (b >= '\t' && b <= '\r');
            const bool control = (b < 0x20 && !blank) || b == 0x7F;
            ASSERT_TRUE(IsValid(r.classes[i])) << Hex(text) << " at " << i;
            // The checks go one way only: a Space entry must be a blank, but a blank may be part
            // of a String or a Comment. The same holds for controls and InvalidSymbol.
            if (r.classes[i] == kSp) {
                ASSERT_TRUE(blank) << Hex(text) << " at " << i;
            }
            if (r.classes[i] == kBad) {
                ASSERT_TRUE(control) << Hex(text) << " at " << i;
            }
            // Looks at the first byte of a run only, so in "$a$b" the second dollar sign is not
            // checked.
            if (r.classes[i] == kVar && (i == 0 || r.classes[i - 1] != kVar)) {
                ASSERT_EQ(b, '$') << Hex(text) << " at " << i;
            }
        }
    }
}

// Inputs that would take quadratic time, or read too far, in a careless scanner.
struct TPathological {
    const char* what;
    // Builds the text when its case is run, so the large inputs are not all in memory together.
    std::function<std::string()> make;
    // A test of the classes instead of an expected vector, which would be as long as the text.
    std::function<bool(std::string_view text, const std::vector<TClass>&)> classesOk;
    bool open; // whether the text ends inside a construct
};

std::string Repeat(std::string_view s, std::size_t n) {
    std::string out;
    out.reserve(s.size() * n);
    for (std::size_t i = 0; i < n; ++i) out += s;
    return out;
}

bool All(const std::vector<TClass>& classes, TClass c) {
    return std::all_of(classes.begin(), classes.end(), [c](TClass x) { return x == c; });
}

// Needs n to be no greater than the number of classes, or the split lies past the end.
bool FirstThenAll(const std::vector<TClass>& classes, std::size_t n, TClass first, TClass rest) {
    const auto split = classes.begin() + static_cast<std::ptrdiff_t>(n);
    return std::all_of(classes.begin(), split, [&](TClass x) { return x == first; }) &&
           std::all_of(split, classes.end(), [&](TClass x) { return x == rest; });
}

// Stands before the table whose functions use it, and is built once, since the text holds the
// label at both ends.
const std::string kLongLabel(100'000, 'L');

const TPathological kPathological[] = {
    {"a million unterminated /*", [] { return Repeat("/* ", 1'000'000); },
     [](auto, const auto& c) { return All(c, kCm); }, true},
    // "/*/*/" is a comment, and the "*" after it a Symbol that the next "/*" follows.
    {"a long line of /*/*", [] { return Repeat("/*", 1'000'000); },
     [](auto, const auto& c) {
         for (std::size_t i = 0; i < c.size(); ++i)
             if (c[i] != (i % 6 == 5 ? kSym : kCm)) return false;
         return true;
     },
     true},
    {"1 MB of double quotes", [] { return std::string(1'000'000, '"'); },
     [](auto, const auto& c) { return All(c, kStr); }, false},
    {"100 k lines of <<<A", [] { return Repeat("<<<A\n", 100'000); },
     [](auto, const auto& c) { return All(c, kStr); }, true},
    {"100 k distinct heredocs",
     [] {
         std::string s;
         // Every label is new, so the tokenizer has 100,000 of them to keep and the cost of
         // finding one shows. The text runs "<<<L0", "L0", "<<<L1", "L1", each on its own line.
         for (int i = 0; i < 100'000; ++i) {
             const std::string label = "L" + std::to_string(i);
             s.append("<<<").append(label).append("\n").append(label).append("\n");
         }
         return s;
     },
     [](std::string_view t, const auto& c) {
         // The LF after an opener belongs to the heredoc and is String. The LF after a closing
         // label is Space; it is known by the "<" of the next opener or by the end of the text.
         for (std::size_t i = 0; i < t.size(); ++i)
             if (c[i] != (t[i] == '\n' && (i + 1 == t.size() || t[i + 1] == '<') ? kSp : kStr))
                 return false;
         return true;
     },
     false},
    {"a long label over many short lines",
     [] { return "<<<" + kLongLabel + "\n" + Repeat("x\n", 100'000) + kLongLabel; },
     [](auto, const auto& c) { return All(c, kStr); }, false},
    {"a long line of $", [] { return std::string(1'000'000, '$'); },
     [](auto, const auto& c) { return All(c, kSym); }, false},
    {"<<< and a million blanks", [] { return "<<<" + std::string(1'000'000, ' '); },
     [](auto, const auto& c) { return FirstThenAll(c, 3, kSym, kSp); }, false},
    {"<<< and a long name", [] { return "<<<" + std::string(1'000'000, 'a'); },
     [](auto, const auto& c) { return FirstThenAll(c, 3, kSym, kId); }, false},
    {"<<<< over and over", [] { return std::string(1'000'000, '<'); },
     [](auto, const auto& c) { return All(c, kSym); }, false},
    {"a 16 MB name", [] { return std::string(16'000'000, 'a'); },
     [](auto, const auto& c) { return All(c, kId); }, false},
    {"a string of backslashes", [] { return "'" + std::string(1'000'001, '\\'); },
     [](auto, const auto& c) { return All(c, kStr); }, true},
    {"a long number", [] { return Repeat("1_", 1'000'000) + "1"; },
     [](auto, const auto& c) { return All(c, kNum); }, false},
    {"stars in a comment", [] { return "/*" + std::string(1'000'000, '*'); },
     [](auto, const auto& c) { return All(c, kCm); }, true},
    {"hashes", [] { return std::string(1'000'000, '#'); },
     [](auto, const auto& c) { return All(c, kCm); }, true},
};

TEST(PhpTokenizerTest, PathologicalInputsFinishQuickly) {
    for (const TPathological& p : kPathological) {
        SCOPED_TRACE(p.what);
        const std::string text = p.make();
        // A new tokenizer for each case, so that the 100,000 labels of one don't weigh on the time
        // of the next.
        TPhpTokenizer tokenizer;
        // Started after the text is made, so the time covers Tokenize alone, with its copy of the
        // text and the filling of the class vector.
        const auto started = std::chrono::steady_clock::now();
        const TResult r = Tokenize(tokenizer, text);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
        EXPECT_LT(took.count(), 10.0); // linear work is milliseconds, quadratic would be hours
        EXPECT_TRUE(p.classesOk(text, r.classes));
        // Tells a construct that is closed by the last byte from one still running, which the
        // classes alone can't show.
        EXPECT_EQ(r.state != kStart, p.open);
    }
}

// Golden token listings of real files: where each token starts, its class and its length in
// bytes (the files' text stays in the corpus). On a difference the new listing is written next
// to the old one as <name>.tokens.new.
TEST(PhpTokenizerTest, GoldenListingsOfRealFiles) {
    if (!test::HaveCorpus()) GTEST_SKIP() << "no corpus at " << test::CorpusDir();
    const std::filesystem::path golden = ORVELIN_PHP_GOLDEN_DIR;
    for (const char* name : {"faker__th_TH__Address.php", "roundcube__th_TH__messages.inc",
                             "dokuwiki__plugins__config__lang__th__lang.php"}) {
        SCOPED_TRACE(name);
        const std::string text = test::ReadFileBytes(test::CorpusDir() / "utf8" / name);
        // An empty text would give an empty listing, and the comparison would then say nothing of
        // the tokenizer.
        ASSERT_FALSE(text.empty());
        TPhpTokenizer tokenizer;
        // A change in the tokenizer that moves a boundary between classes, or changes a class,
        // shows here as a changed position, name or length.
        const std::string got = Listing(text, Tokenize(tokenizer, text).classes, false);
        const std::string difference =
            test::GoldenDifference(golden / (std::string(name) + ".tokens"), got);
        // An empty difference means a match. The failure is not fatal, so the remaining files are
        // still compared.
        if (!difference.empty()) ADD_FAILURE() << difference;
    }
}

} // namespace
} // namespace orvelin::php
