// The line walk on any bytes: no line holds CR or LF; the lines with their breaks give the
// input back; the same lines with every break made CR LF, LF or CR walk alike.
#include "document/LineList.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::vector<std::string> Walk(std::string_view data) {
    std::vector<std::string> lines;
    orvelin::ForEachLine(
        data, [&](std::string_view line, orvelin::TLineBreak) { lines.emplace_back(line); });
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> lines;
    std::string rejoined;
    orvelin::ForEachLine(input, [&](std::string_view line, orvelin::TLineBreak brk) {
        if (line.find_first_of("\r\n") != std::string_view::npos) std::abort();
        lines.emplace_back(line);
        rejoined += line;
        rejoined += orvelin::LineBreakBytes(brk);
    });
    if (rejoined != input) std::abort();

    for (const char* brk : {"\r\n", "\n", "\r"}) {
        std::string other;
        for (const std::string& line : lines) other += line + brk;
        if (Walk(other) != lines) std::abort();
    }

    return 0;
}
