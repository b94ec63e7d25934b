// The ANSI form of any text, folded a piece at a time (and in segments side by side): the same
// bytes as folding it line by line, every line followed by CR LF, under every row.
#include "codec/ScriptCodec.h"
#include "document/AnsiFold.h"
#include "document/LineList.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    orvelin::CurrentScript = data[0] % 6;
    const std::size_t pieceBytes = 1 + data[1] % 64;
    // Half the inputs go in segments of 32 bytes and more, each folded on a thread of its own.
    const std::size_t segmentBytes =
        (data[2] & 1) != 0 ? 32 + 8 * std::size_t{data[2]} : std::size_t{8} << 20;
    const std::string text(reinterpret_cast<const char*>(data) + 3, size - 3);

    std::string want;
    orvelin::TLineBreak last = orvelin::TLineBreak::None;
    orvelin::ForEachLine(text, [&](std::string_view line, orvelin::TLineBreak brk) {
        want += orvelin::ScriptUtf8ToAnsi(line) + "\r\n";
        last = brk;
    });
    if (text.empty() || last != orvelin::TLineBreak::None) want += "\r\n";

    std::string got;
    orvelin::FoldTextCrLf(
        static_cast<std::size_t>(orvelin::CurrentScript), text,
        [&](std::string_view piece) {
            if (piece.empty()) std::abort();
            got += piece;
        },
        pieceBytes, segmentBytes);
    if (got != want) std::abort();
    orvelin::CurrentScript = 0;
    return 0;
}
