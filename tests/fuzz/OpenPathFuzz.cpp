// Opening any bytes: framed, then each line kept or encoded by Open's judgement, in every row.
// The result has as many lines as the framing gives, each line is what the reference makes of
// it alone (of the size the rule tells beforehand), and no line of the result holds a line
// break.
#include "document/LineList.h"
#include "document/OpenRule.h"
#include "reference/ReferenceCodec.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t row = data[0] % 6;
    const std::string file(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::string opened;
    constexpr orvelin::TFileForm kMixed = orvelin::TFileForm::Mixed;
    orvelin::ForEachLine(file, [&](std::string_view line, orvelin::TLineBreak) {
        opened.clear();
        orvelin::AppendOpenedLine(row, line, kMixed, opened);
        const std::string alone = orvelin::reference::Open(line, static_cast<int>(row));
        if (opened != alone) std::abort();
        if (orvelin::OpenedLineSize(row, line, kMixed) != alone.size()) std::abort();
        if (alone.find_first_of("\r\n") != std::string::npos) std::abort();
    });
    return 0;
}
