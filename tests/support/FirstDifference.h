// Where two texts first differ, for the message of a failed comparison of big texts: a
// comparison of megabytes says where they part and shows a few bytes there, not the texts.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace orvelin::test {

struct TDifference {
    std::size_t line;   // of `want`, from 1; lines end at CR LF, LF or CR
    std::size_t offset; // of the first byte that differs, from 0
    // Up to eight bytes of each side before and after it in hex, the first differing byte in
    // brackets ("61 62 [63] 64"); "[end]" where that side ends there.
    std::string want, got;
};

// Nothing when `want` and `got` are the same bytes. A text that is a start of the other
// differs where it ends.
inline std::optional<TDifference> FindFirstDifference(std::string_view want, std::string_view got) {
    if (want == got) return std::nullopt;
    const std::size_t common = std::min(want.size(), got.size());
    const std::size_t at = static_cast<std::size_t>(
        std::mismatch(want.begin(), want.begin() + common, got.begin()).first - want.begin());
    std::size_t line = 1;
    for (std::size_t i = 0; i < at; ++i)
        line +=
            want[i] == '\n' || (want[i] == '\r' && (i + 1 == want.size() || want[i + 1] != '\n'));
    static constexpr std::size_t kAround = 8;
    const auto excerpt = [at](std::string_view side) {
        std::string out;
        char cell[8];
        const std::size_t to = std::min(side.size(), at + kAround);
        for (std::size_t i = at - std::min(at, kAround); i < to; ++i) {
            std::snprintf(cell, sizeof cell, i == at ? "[%02X]" : "%02X",
                          static_cast<unsigned char>(side[i]));
            if (!out.empty()) out += ' ';
            out += cell;
        }
        if (at >= side.size()) out += out.empty() ? "[end]" : " [end]";
        return out;
    };
    return TDifference{line, at, excerpt(want), excerpt(got)};
}

// "" when `want` and `got` are the same bytes, else where they differ: "line 3, byte 17
// (sizes 40 and 41): want 61 0A 62 [63] 64, got 61 0A 62 [78] 64". For EXPECT_EQ(..., "")
// and QVERIFY2 in place of comparing the texts themselves.
inline std::string FirstDifference(std::string_view want, std::string_view got) {
    const std::optional<TDifference> d = FindFirstDifference(want, got);
    if (!d) return {};
    return "line " + std::to_string(d->line) + ", byte " + std::to_string(d->offset) + " (sizes " +
           std::to_string(want.size()) + " and " + std::to_string(got.size()) + "): want " +
           d->want + ", got " + d->got;
}

} // namespace orvelin::test
