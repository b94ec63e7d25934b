// Opening any bytes: framed, then each line kept or encoded by Open's judgement, in every row.
// The result has as many lines as the framing gives, each line is what the codec makes of it
// alone (of the size the codec tells beforehand), and no line of the result holds a line break.
#include "codec/CodecAppend.h"
#include "codec/ScriptCodec.h"
#include "document/LineList.h"
#include "support/OpenModel.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    orvelin::CurrentScript = data[0] % 6;
    const std::string file(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::string opened;
    orvelin::ForEachLine(file, [&](std::string_view line, orvelin::TLineBreak) {
        opened.clear();
        orvelin::ScriptOpenLineAppend(line, opened);
        const std::string alone = orvelin::test::OpenedLine(line);
        if (opened != alone) std::abort();
        if (orvelin::ScriptOpenLineSize(orvelin::CurrentRow(), line) != alone.size()) std::abort();
        if (alone.find_first_of("\r\n") != std::string::npos) std::abort();
    });
    orvelin::CurrentScript = 0;
    return 0;
}
