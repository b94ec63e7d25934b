// Golden files: output compared with a file kept beside the tests. Where they differ, the
// output is written next to the golden file as <name>.new, to look at and, where it is right,
// to take the golden file's place.
#pragma once

#include "support/FirstDifference.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

namespace orvelin::test {

// "" when `got` is the golden file's bytes (a missing file holds none). Otherwise writes `got`
// to <expected>.new and says so, starting with the golden file's path and the number of its
// first differing line: "<expected>:3: differs at byte 17: want ..., got ...; wrote
// <expected>.new".
inline std::string GoldenDifference(const std::filesystem::path& expected, std::string_view got) {
    std::ifstream in(expected, std::ios::binary);
    const std::string want{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::optional<TDifference> d = FindFirstDifference(want, got);
    if (!d) return {};
    const std::string written = expected.string() + ".new";
    std::ofstream(written, std::ios::binary | std::ios::trunc)
        .write(got.data(), static_cast<std::streamsize>(got.size()));
    return expected.string() + ":" + std::to_string(d->line) + ": differs at byte " +
           std::to_string(d->offset) + ": want " + d->want + ", got " + d->got + "; wrote " +
           written;
}

} // namespace orvelin::test
