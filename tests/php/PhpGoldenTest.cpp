// Golden files kept beside their inputs: every x.php in tests/php/golden is tokenized and
// written out with its classes inline, and the result must be x.php.styled byte for byte.
// The styled form is the text itself with a tag in braces wherever the class changes:
//   {sym}<?php{sp}
//   {var}$a{sp} {sym}={sp} {str}'ก'{sym};
// The tags are in kTags below, and the folder's README.md lists them. A mismatch names the
// first line that differs, with both versions of it. The text styled line by line, as the
// editor styles it, must come out the same as the whole text at once.
//   ORVELIN_UPDATE_GOLDEN=1 ctest -R PhpGolden   # rewrites the .styled files from the tokenizer
#include "php/PhpTokenizer.h"

#include "support/Corpus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace orvelin::php {
namespace {

namespace fs = std::filesystem;

// The tag of each class, in the order of TTokenClass.
constexpr std::string_view kTags[] = {"sp", "cm", "id", "bad", "kw", "num", "str", "sym", "var"};
static_assert(std::size(kTags) == kTokenClassCount);

std::string Marker(TTokenClass c) {
    return "{" + std::string(kTags[static_cast<std::size_t>(c)]) + "}";
}

std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::size_t take = end == std::string_view::npos ? text.size() : end + 1;
        lines.push_back(text.substr(0, take));
        text.remove_prefix(take);
    }
    return lines;
}

// The text with a marker in front of every run of one class: classified at once, or line by
// line as the editor styles it, each line starting in the state the line before ended in.
std::string Styled(std::string_view text, bool byLine) {
    std::vector<TTokenClass> classes(text.size());
    TPhpTokenizer tokenizer;
    if (byLine) {
        TLexState state = kStart;
        std::size_t at = 0;
        for (const std::string_view line : Lines(text)) {
            state = tokenizer.Classify(line, state, classes.data() + at);
            at += line.size();
        }
    } else {
        tokenizer.Classify(text, kStart, classes.data());
    }
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i == 0 || classes[i] != classes[i - 1]) out += Marker(classes[i]);
        out += text[i];
    }
    return out;
}

// A line as a mismatch shows it: without its break, or marked as the text's last line when it
// has none.
std::string Shown(const std::vector<std::string_view>& lines, std::size_t i) {
    if (i >= lines.size()) return "(no line)";
    const std::string_view line = lines[i];
    if (line.ends_with('\n')) return std::string(line.substr(0, line.size() - 1));
    return std::string(line) + "  (no line break)";
}

// "" when equal; otherwise the first line that differs, numbered from 1, as it is in each.
std::string FirstDifferingLine(std::string_view want, std::string_view got) {
    const std::vector<std::string_view> a = Lines(want), b = Lines(got);
    for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
        if (i < a.size() && i < b.size() && a[i] == b[i]) continue;
        return "line " + std::to_string(i + 1) + "\n  want: " + Shown(a, i) +
               "\n  got:  " + Shown(b, i) + "\n";
    }
    return {};
}

// Writes `bytes` to `path` through a file beside it that then takes its place.
void Replace(const fs::path& path, std::string_view bytes) {
    const fs::path next = path.string() + ".new";
    {
        std::ofstream out(next, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        ASSERT_TRUE(out.flush()) << "cannot write " << next;
    }
    fs::rename(next, path);
}

std::vector<fs::path> Inputs() {
    std::vector<fs::path> inputs;
    for (const fs::directory_entry& e : fs::directory_iterator(ORVELIN_PHP_GOLDEN_DIR))
        if (e.path().extension() == ".php") inputs.push_back(e.path());
    std::sort(inputs.begin(), inputs.end());
    return inputs;
}

TEST(PhpGoldenTest, StyledFilesMatchTheTokenizer) {
    const char* update = std::getenv("ORVELIN_UPDATE_GOLDEN");
    const bool rewrite = update && std::string_view(update) == "1";
    const std::vector<fs::path> inputs = Inputs();
    ASSERT_GE(inputs.size(), 4u) << "inputs missing from " << ORVELIN_PHP_GOLDEN_DIR;
    for (const fs::path& input : inputs) {
        SCOPED_TRACE(input.filename().string());
        const std::string text = test::ReadFileBytes(input);
        ASSERT_FALSE(text.empty());
        // A marker among the input's own bytes would make two classings read alike.
        for (const std::string_view tag : kTags)
            ASSERT_EQ(text.find("{" + std::string(tag) + "}"), std::string::npos) << tag;

        const fs::path golden = input.string() + ".styled";
        const std::string got = Styled(text, false);
        const std::string byLine = FirstDifferingLine(got, Styled(text, true));
        if (!byLine.empty())
            ADD_FAILURE() << "styled line by line, against the whole text at once, differs at "
                          << byLine;
        if (rewrite) {
            Replace(golden, got);
            std::printf("rewrote %s\n", golden.string().c_str());
            continue;
        }
        const std::string want = test::ReadFileBytes(golden);
        const std::string difference = FirstDifferingLine(want, got);
        if (!difference.empty())
            ADD_FAILURE() << golden.string() << " differs at " << difference
                          << "(ORVELIN_UPDATE_GOLDEN=1 rewrites the .styled files)";
    }
}

// The comparison itself: what it reports for a difference, and that it finds every one.
struct TDifferenceCase {
    const char* what;
    std::string_view want, got;
    std::string_view report; // "" for equal texts
};

const TDifferenceCase kDifferenceCases[] = {
    {"equal", "a\nb\n", "a\nb\n", ""},
    {"second line", "a\nb\n", "a\nc\n", "line 2\n  want: b\n  got:  c\n"},
    {"a line less", "a\nb\n", "a\n", "line 2\n  want: b\n  got:  (no line)\n"},
    {"a line more", "a", "a\nb", "line 1\n  want: a  (no line break)\n  got:  a\n"},
    {"last line without its break", "a\nb\n", "a\nb",
     "line 2\n  want: b\n  got:  b  (no line break)\n"},
    {"a difference at the end of a long text", "a\nb\nc\nd\n", "a\nb\nc\nD\n",
     "line 4\n  want: d\n  got:  D\n"},
    {"empty against a line", "", "x\n", "line 1\n  want: (no line)\n  got:  x\n"},
};

TEST(PhpGoldenTest, FirstDifferingLineNamesTheLine) {
    for (const TDifferenceCase& c : kDifferenceCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FirstDifferingLine(c.want, c.got), c.report);
    }
}

} // namespace
} // namespace orvelin::php
