// The line list's framing on any bytes: no line holds CR or LF; the lines with their breaks
// give the input back; the same lines with every break made CR LF, LF or CR frame alike; the
// list keeps exactly the lines the walk gives.
#include "document/LineList.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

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
        orvelin::TLineList list;
        list.Frame(other);
        if (list.Count() != lines.size()) std::abort();
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (list.Line(i) != lines[i]) std::abort();
        }
        if (list.JoinCrLf() != [&] {
                std::string crlf;
                for (const std::string& line : lines) crlf += line + "\r\n";
                return crlf;
            }())
            std::abort();
    }
    return 0;
}
