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
using test::ExactBuffer;
using test::Hex;
using C = TTokenClass;

const char* Name(C c) {
    switch (c) {
    case C::Space:
        return "Space";
    case C::Comment:
        return "Comment";
    case C::Identifier:
        return "Identifier";
    case C::InvalidSymbol:
        return "InvalidSymbol";
    case C::ReservedWord:
        return "ReservedWord";
    case C::Number:
        return "Number";
    case C::String:
        return "String";
    case C::Symbol:
        return "Symbol";
    case C::Variable:
        return "Variable";
    }
    return "(not a class)";
}

bool IsValid(C c) {
    return static_cast<int>(c) < kTokenClassCount; // TTokenClass is unsigned
}

// Classes of every byte of `text`, from a buffer of its exact size, with the end state.
struct TResult {
    std::vector<C> classes;
    TLexState state;
};

TResult Tokenize(TPhpTokenizer& tokenizer, std::string_view text, TLexState state = kStart) {
    const ExactBuffer in(text);
    TResult r{std::vector<C>(text.size(), static_cast<C>(0xEE)), kStart};
    r.state = tokenizer.Classify(in.view(), state, r.classes.data());
    return r;
}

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
std::string Listing(std::string_view text, const std::vector<C>& classes, bool withText = true) {
    std::string out;
    std::size_t line = 1, col = 1;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t j = i + 1;
        while (j < text.size() && classes[j] == classes[i]) ++j;
        out += std::to_string(line) + ":" + std::to_string(col) + " " + Name(classes[i]);
        out += withText ? " \"" + Escaped(text.substr(i, j - i)) + "\"\n"
                        : " " + std::to_string(j - i) + "\n";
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
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == '\n' || (text[i] == '\r' && text[i + 1] != '\n')) ends.push_back(i + 1);
    }
    return ends;
}

struct TToken {
    C cls;
    std::string_view text;
};

struct TSnippet {
    const char* what;
    std::vector<TToken> tokens; // the text is their concatenation
};

constexpr C Sp = C::Space, Cm = C::Comment, Id = C::Identifier, Bad = C::InvalidSymbol,
            Kw = C::ReservedWord, Num = C::Number, Str = C::String, Sym = C::Symbol,
            Var = C::Variable;

using namespace std::string_view_literals;

const TSnippet kSnippets[] = {
    {"assignment", {{Var, "$a"}, {Sp, " "}, {Sym, "="}, {Sp, " "}, {Str, "'x'"}, {Sym, ";"}}},
    {"keywords in any case, a keyword prefix is a name",
     {{Kw, "IF"},          {Sp, " "},        {Sym, "("},         {Var, "$x"},       {Sym, ")"},
      {Sp, " "},           {Kw, "Function"}, {Sp, " "},          {Id, "iffy"},      {Sym, "()"},
      {Sp, " "},           {Kw, "elseif"},   {Sp, " "},          {Id, "else_if"},   {Sp, " "},
      {Kw, "__CLASS__"},   {Sp, " "},        {Kw, "InstanceOf"}, {Sp, " "},         {Kw, "NULL"},
      {Sp, " "},           {Id, "i"},        {Sp, " "},          {Id, "functions"}, {Sp, " "},
      {Kw, "include_once"}}},
    {"a name longer than every keyword", {{Id, "__namespace__namespace"}}},
    {"Thai in a string, a comment and a name",
     {{Var, "$ชื่อ"},
      {Sp, " "},
      {Sym, "="},
      {Sp, " "},
      {Str, "\"สวัสดี\""},
      {Sym, ";"},
      {Sp, " "},
      {Cm, "// ความเห็น ?> ยังเป็นความเห็น"},
      {Sp, "\n"},
      {Id, "function\xE0\xB8\x81"},
      {Sym, "("},
      {Var, "$\xE0\xB8\x81"},
      {Sym, ")"},
      {Sp, " "},
      {Cm, "# ก"},
      {Sp, "\r\n"},
      {Id, "\xA1\xD2\xC3"},
      {Sp, " "},
      {Id, "x\xE0\xB8"},
      {Sym, "-"},
      {Id, "\x81"}}},
    {"numbers",
     {{Num, "0"},      {Sp, " "}, {Num, "42"},      {Sp, " "}, {Num, "1_000_000"},  {Sp, " "},
      {Num, "0x1F"},   {Sp, " "}, {Num, "0XaB_cD"}, {Sp, " "}, {Num, "0b1010"},     {Sp, " "},
      {Num, "0o17"},   {Sp, " "}, {Num, "017"},     {Sp, " "}, {Num, "1.5"},        {Sp, " "},
      {Num, ".5"},     {Sp, " "}, {Num, "1."},      {Sp, " "}, {Num, "1e10"},       {Sp, " "},
      {Num, "1.5E-3"}, {Sp, " "}, {Num, "2e+7"},    {Sp, " "}, {Num, "1_0.2_5e1_0"}}},
    {"what cannot go on a number starts the next token",
     {{Num, "1"}, {Id, "_"},  {Sp, " "},    {Num, "0"},  {Id, "x"},   {Sp, " "},    {Num, "1"},
      {Id, "e"},  {Sym, "+"}, {Sp, " "},    {Num, "1"},  {Id, "__0"}, {Sp, " "},    {Num, "0"},
      {Id, "b2"}, {Sp, " "},  {Num, "123"}, {Id, "abc"}, {Sp, " "},   {Num, "1.5"}, {Num, ".5"},
      {Sp, " "},  {Sym, "."}, {Id, "e5"},   {Sp, " "},   {Var, "$a"}, {Sym, "."},   {Var, "$b"}}},
    {"dollar signs",
     {{Sym, "$"},
      {Sp, " "},
      {Var, "$$a"},
      {Sp, " "},
      {Sym, "$$"},
      {Sp, " "},
      {Sym, "${"},
      {Id, "x"},
      {Sym, "}"},
      {Sp, " "},
      {Sym, "$"},
      {Num, "1"},
      {Sp, " "},
      {Var, "$_"},
      {Sym, "$"}}},
    {"open and close tags",
     {{Sym, "<?php"}, {Sp, " "},        {Kw, "echo"},   {Sp, " "},   {Num, "1"},
      {Sym, ";"},     {Sp, " "},        {Sym, "?><?="}, {Sp, " "},   {Var, "$a"},
      {Sp, " "},      {Sym, "?><?PHP"}, {Sp, "\n"},     {Sym, "<?"}, {Id, "phpx"},
      {Sp, " "},      {Sym, "<?"},      {Id, "xml"},    {Sp, " "},   {Sym, "<?php"}}},
    {"escapes in strings",
     {{Str, "'it\\'s'"},
      {Sp, " "},
      {Str, "'a\\\\'"},
      {Id, "b"},
      {Sp, " "},
      {Str, "\"q\\\"q\""},
      {Sp, " "},
      {Str, "'c:\\n\\\\'"},
      {Sym, ";"},
      {Sp, " "},
      {Str, "`ls \\`x\\``"},
      {Sp, " "},
      {Str, "\"a'b`c\""},
      {Sp, " "},
      {Str, "'a\"b'"}}},
    {"a block comment over three lines",
     {{Id, "a"},
      {Sp, " "},
      {Cm, "/* one\n * two ' \" <<<X\n three */"},
      {Sp, " "},
      {Id, "b"},
      {Cm, "/**/"},
      {Id, "c"},
      {Cm, "/*/ d */"},
      {Sym, "*/"}}},
    {"symbols and invalid bytes", {{Sym, "()[]{};,"}, {Sp, " "},     {Sym, "."},
                                   {Sp, " "},         {Sym, "+-*"},  {Sp, " "},
                                   {Sym, "/"},        {Sp, " "},     {Sym, "%=<>!&|^~?:@\\"},
                                   {Sp, " \t\v\f"},   {Id, "Foo"},   {Sym, "\\"},
                                   {Id, "Bar"},       {Sym, "::"},   {Kw, "class"},
                                   {Sym, "->"},       {Id, "x"},     {Bad, "\x01\x1B"},
                                   {Sym, "<"},        {Bad, "\x7F"}, {Sp, " "},
                                   {Bad, "\0"sv}}},
    {"an attribute is code, a hash comment is not",
     {{Sym, "#["},
      {Id, "Attr"},
      {Sym, "]"},
      {Sp, " "},
      {Cm, "#comment"},
      {Sp, "\n"},
      {Sym, "["},
      {Sym, "#["}}},
    {"heredoc with an indented closing label",
     {{Var, "$s"},
      {Sp, " "},
      {Sym, "="},
      {Sp, " "},
      {Str, "<<<EOT\n  ก {$x} \"q\" 'q' /* no */\n  EOTX\nx EOT\n  EOT"},
      {Sym, ";"},
      {Sp, "\n"},
      {Id, "EOT"},
      {Sym, ";"}}},
    {"nowdoc and quoted heredoc, closed before a comma and a bracket",
     {{Id, "f"},
      {Sym, "("},
      {Str, "<<<'NOW'\nline \\'\n\tNOW"},
      {Sym, ","},
      {Sp, " "},
      {Str, "<<< \"Q_1\"\r\n\r\nQ_1"},
      {Sym, ")"}}},
    {"empty heredoc, label at the end of the text", {{Str, "<<<A\nA"}}},
    {"what opens no heredoc",
     {{Sym, "<<<"},
      {Id, "EOT"},
      {Sp, " "},
      {Id, "x"},
      {Sp, "\n"},
      {Sym, "<<<"},
      {Str, "'A'"},
      {Id, "B"},
      {Sp, "\n"},
      {Sym, "<<"},
      {Sp, " "},
      {Num, "1"},
      {Sp, " "},
      {Sym, "<<<"},
      {Sp, "\n"},
      {Sym, "<<<"},
      {Num, "1"}}},
    {"unterminated single-quoted string", {{Id, "x"}, {Str, "'abc\n def"}}},
    {"unterminated double-quoted string ending on a backslash", {{Str, "\"abc\\"}}},
    {"unterminated heredoc", {{Str, "<<<X\nabc\n X_"}}},
    {"unterminated block comment", {{Cm, "/* abc *"}}},
};

TEST(PhpTokenizerTest, SnippetsGetTheirClasses) {
    TPhpTokenizer tokenizer;
    for (const TSnippet& s : kSnippets) {
        SCOPED_TRACE(s.what);
        std::string text;
        std::vector<C> want;
        for (const TToken& t : s.tokens) {
            text += t.text;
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
            state = Tokenize(tokenizer, c.lines[i], state).state;
            EXPECT_EQ(state != kStart, c.open[i]) << "after line " << i + 1;
        }
    }
}

TEST(PhpTokenizerTest, EmptyTextAndUnknownStates) {
    TPhpTokenizer tokenizer;
    const TLexState comment = Tokenize(tokenizer, "/*").state;
    const TLexState heredoc = Tokenize(tokenizer, "<<<EOT\n").state;
    const TLexState second = Tokenize(tokenizer, "<<<B\n").state;
    ASSERT_NE(comment, kStart);
    ASSERT_NE(heredoc, kStart);
    ASSERT_NE(comment, heredoc);
    ASSERT_NE(second, heredoc);
    // The tokenizer has seen two labels; a third step the same way names one it has not.
    const TLexState unseen = second + (second - heredoc);

    const TLexState garbage[] = {-1,
                                 std::numeric_limits<TLexState>::min(),
                                 std::numeric_limits<TLexState>::max(),
                                 unseen,
                                 heredoc + (1 << 20),
                                 comment + (1 << 10), // a label on a state that takes none
                                 0x7FFF'FFF0};
    for (const TLexState s : {kStart, comment, heredoc, garbage[0], garbage[1], garbage[3]}) {
        C unused{};
        EXPECT_EQ(tokenizer.Classify({}, s, &unused), s);
    }

    const std::string text = "EOT */ 'a' $b /* c\n";
    const TResult fresh = Tokenize(tokenizer, text, kStart);
    for (const TLexState s : garbage) {
        SCOPED_TRACE(s);
        const TResult r = Tokenize(tokenizer, text, s);
        EXPECT_EQ(Listing(text, r.classes), Listing(text, fresh.classes));
        EXPECT_EQ(r.state, fresh.state);
    }
    // The states that do exist lead elsewhere.
    EXPECT_EQ(Tokenize(tokenizer, "EOT", heredoc).classes, std::vector<C>(3, Str));
    EXPECT_EQ(Tokenize(tokenizer, "B", second).classes, std::vector<C>(1, Str));
    EXPECT_EQ(Tokenize(tokenizer, "*/", comment).classes, std::vector<C>(2, Cm));
}

// A text cut inside a line: the constructs that run on take up again in the next piece. (Tokens
// whose class depends on what follows, "if" against "iffy", cannot.)
struct TCut {
    const char* what;
    std::string_view head;
    std::vector<TToken> tail;
};

const TCut kCuts[] = {
    {"line comment", "$a; // x", {{Cm, " y ?> z"}, {Sp, "\n"}, {Var, "$b"}}},
    {"hash comment", "#", {{Cm, "x"}, {Sp, "\r"}, {Id, "y"}}},
    {"block comment", "/* a", {{Cm, " */"}, {Id, "b"}}},
    {"string", "'ab", {{Str, "c'"}, {Sp, " "}, {Id, "d"}}},
    {"backtick string", "`a", {{Str, "b`"}, {Sym, ";"}}},
    {"blanks before a closing label", "<<<Z\n  ", {{Str, "Z"}, {Sym, ";"}}},
    {"inside a heredoc line", "<<<Z\nx", {{Str, " Z\nZ"}, {Sym, ")"}}},
};

TEST(PhpTokenizerTest, PiecesCutInsideALineGoOnInTheirConstruct) {
    TPhpTokenizer tokenizer;
    for (const TCut& c : kCuts) {
        SCOPED_TRACE(c.what);
        std::string tail;
        std::vector<C> want;
        for (const TToken& t : c.tail) {
            tail += t.text;
            want.insert(want.end(), t.text.size(), t.cls);
        }
        const TResult head = Tokenize(tokenizer, c.head);
        const TResult rest = Tokenize(tokenizer, tail, head.state);
        EXPECT_EQ(Listing(tail, rest.classes), Listing(tail, want));
        EXPECT_EQ(rest.state, kStart);
        // As in the whole text.
        const TResult whole = Tokenize(tokenizer, std::string(c.head) + tail);
        EXPECT_EQ(std::vector<C>(whole.classes.begin() + c.head.size(), whole.classes.end()), want);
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
    std::mt19937 rng(20261221);
    TPhpTokenizer tokenizer; // one for all texts, as in the editor: labels pile up
    int splits = 0;
    for (int n = 0; n < 3000; ++n) {
        const std::string text = RandomPhp(rng);
        SCOPED_TRACE(Escaped(text));
        const TResult whole = Tokenize(tokenizer, text);
        for (const C c : whole.classes) ASSERT_TRUE(IsValid(c));

        // A fresh tokenizer gives the same classes: what it saw before does not matter.
        TPhpTokenizer fresh;
        ASSERT_EQ(Tokenize(fresh, text).classes, whole.classes);

        // Split in two at each line end.
        for (const std::size_t at : LineEnds(text)) {
            const TResult head = Tokenize(tokenizer, std::string_view(text).substr(0, at));
            const TResult tail = Tokenize(tokenizer, std::string_view(text).substr(at), head.state);
            std::vector<C> joined = head.classes;
            joined.insert(joined.end(), tail.classes.begin(), tail.classes.end());
            ASSERT_EQ(Listing(text, joined), Listing(text, whole.classes)) << "split at " << at;
            ASSERT_EQ(tail.state, whole.state) << "split at " << at;
            ++splits;
        }

        // Line by line, the state after each line is the one that its prefix ends in.
        TLexState state = kStart;
        std::size_t from = 0;
        std::vector<C> joined;
        std::vector<std::size_t> ends = LineEnds(text);
        ends.push_back(text.size());
        for (const std::size_t at : ends) {
            const TResult line =
                Tokenize(tokenizer, std::string_view(text).substr(from, at - from), state);
            joined.insert(joined.end(), line.classes.begin(), line.classes.end());
            state = line.state;
            from = at;
            ASSERT_EQ(state, Tokenize(tokenizer, std::string_view(text).substr(0, at)).state)
                << "after the line that ends at " << at;
        }
        ASSERT_EQ(Listing(text, joined), Listing(text, whole.classes));
    }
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
            EXPECT_EQ(whole.state, kStart);
            TLexState state = kStart;
            std::size_t from = 0;
            std::vector<C> joined;
            std::vector<std::size_t> ends = LineEnds(text);
            ends.push_back(text.size());
            for (const std::size_t at : ends) {
                const TResult line =
                    Tokenize(tokenizer, std::string_view(text).substr(from, at - from), state);
                joined.insert(joined.end(), line.classes.begin(), line.classes.end());
                state = line.state;
                from = at;
            }
            EXPECT_TRUE(joined == whole.classes);
            ++files;
        }
    }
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
        const bool dense = n % 2 == 0; // half of them heavy in ASCII punctuation and controls
        for (char& ch : text)
            ch = static_cast<char>(dense ? "\n'\"`/*#<$\\?>.0xEe_ a"[low(rng) % 20] : any(rng));
        const TResult r =
            Tokenize(tokenizer, text, n % 3 == 0 ? Tokenize(tokenizer, "/*").state : kStart);
        for (std::size_t i = 0; i < text.size(); ++i) {
            const auto b = static_cast<unsigned char>(text[i]);
            const bool blank = b == ' ' || (b >= '\t' && b <= '\r');
            const bool control = (b < 0x20 && !blank) || b == 0x7F;
            ASSERT_TRUE(IsValid(r.classes[i])) << Hex(text) << " at " << i;
            if (r.classes[i] == Sp) {
                ASSERT_TRUE(blank) << Hex(text) << " at " << i;
            }
            if (r.classes[i] == Bad) {
                ASSERT_TRUE(control) << Hex(text) << " at " << i;
            }
            if (r.classes[i] == Var && (i == 0 || r.classes[i - 1] != Var)) {
                ASSERT_EQ(b, '$') << Hex(text) << " at " << i;
            }
        }
    }
}

// Inputs that would take quadratic time, or read too far, in a careless scanner.
struct TPathological {
    const char* what;
    std::function<std::string()> make;
    std::function<bool(std::string_view text, const std::vector<C>&)> classesOk;
    bool open; // whether the text ends inside a construct
};

std::string Repeat(std::string_view s, std::size_t n) {
    std::string out;
    out.reserve(s.size() * n);
    for (std::size_t i = 0; i < n; ++i) out += s;
    return out;
}

bool All(const std::vector<C>& classes, C c) {
    return std::all_of(classes.begin(), classes.end(), [c](C x) { return x == c; });
}

bool FirstThenAll(const std::vector<C>& classes, std::size_t n, C first, C rest) {
    return std::all_of(classes.begin(), classes.begin() + n, [&](C x) { return x == first; }) &&
           std::all_of(classes.begin() + n, classes.end(), [&](C x) { return x == rest; });
}

const std::string kLongLabel(100'000, 'L');

const TPathological kPathological[] = {
    {"a million unterminated /*", [] { return Repeat("/* ", 1'000'000); },
     [](auto, const auto& c) { return All(c, Cm); }, true},
    // "/*/*/" is a comment, and the "*" after it a Symbol that the next "/*" follows.
    {"a long line of /*/*", [] { return Repeat("/*", 1'000'000); },
     [](auto, const auto& c) {
         for (std::size_t i = 0; i < c.size(); ++i)
             if (c[i] != (i % 6 == 5 ? Sym : Cm)) return false;
         return true;
     },
     true},
    {"1 MB of double quotes", [] { return std::string(1'000'000, '"'); },
     [](auto, const auto& c) { return All(c, Str); }, false},
    {"100 k lines of <<<A", [] { return Repeat("<<<A\n", 100'000); },
     [](auto, const auto& c) { return All(c, Str); }, true},
    {"100 k distinct heredocs",
     [] {
         std::string s;
         for (int i = 0; i < 100'000; ++i) {
             const std::string label = "L" + std::to_string(i);
             s += "<<<" + label + "\n" + label + "\n";
         }
         return s;
     },
     [](std::string_view t, const auto& c) {
         for (std::size_t i = 0; i < t.size(); ++i)
             if (c[i] != (t[i] == '\n' && (i + 1 == t.size() || t[i + 1] == '<') ? Sp : Str))
                 return false;
         return true;
     },
     false},
    {"a long label over many short lines",
     [] { return "<<<" + kLongLabel + "\n" + Repeat("x\n", 100'000) + kLongLabel; },
     [](auto, const auto& c) { return All(c, Str); }, false},
    {"a long line of $", [] { return std::string(1'000'000, '$'); },
     [](auto, const auto& c) { return All(c, Sym); }, false},
    {"<<< and a million blanks", [] { return "<<<" + std::string(1'000'000, ' '); },
     [](auto, const auto& c) { return FirstThenAll(c, 3, Sym, Sp); }, false},
    {"<<< and a long name", [] { return "<<<" + std::string(1'000'000, 'a'); },
     [](auto, const auto& c) { return FirstThenAll(c, 3, Sym, Id); }, false},
    {"<<<< over and over", [] { return std::string(1'000'000, '<'); },
     [](auto, const auto& c) { return All(c, Sym); }, false},
    {"a 16 MB name", [] { return std::string(16'000'000, 'a'); },
     [](auto, const auto& c) { return All(c, Id); }, false},
    {"a string of backslashes", [] { return "'" + std::string(1'000'001, '\\'); },
     [](auto, const auto& c) { return All(c, Str); }, true},
    {"a long number", [] { return Repeat("1_", 1'000'000) + "1"; },
     [](auto, const auto& c) { return All(c, Num); }, false},
    {"stars in a comment", [] { return "/*" + std::string(1'000'000, '*'); },
     [](auto, const auto& c) { return All(c, Cm); }, true},
    {"hashes", [] { return std::string(1'000'000, '#'); },
     [](auto, const auto& c) { return All(c, Cm); }, true},
};

TEST(PhpTokenizerTest, PathologicalInputsFinishQuickly) {
    for (const TPathological& p : kPathological) {
        SCOPED_TRACE(p.what);
        const std::string text = p.make();
        TPhpTokenizer tokenizer;
        const auto started = std::chrono::steady_clock::now();
        const TResult r = Tokenize(tokenizer, text);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
        EXPECT_LT(took.count(), 10.0); // linear work is milliseconds, quadratic would be hours
        EXPECT_TRUE(p.classesOk(text, r.classes));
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
        ASSERT_FALSE(text.empty());
        TPhpTokenizer tokenizer;
        const std::string got = Listing(text, Tokenize(tokenizer, text).classes, false);
        const std::string difference =
            test::GoldenDifference(golden / (std::string(name) + ".tokens"), got);
        if (!difference.empty()) ADD_FAILURE() << difference;
    }
}

} // namespace
} // namespace orvelin::php
