// What Open makes of one line of a file that is not UTF-8 throughout, by its rule: the line as
// read where Open keeps it (OpenKeepsLineAsRead: it holds UTF-8 Thai, or is UTF-8 that no
// text in the ANSI form reads as), else the line encoded from the ANSI form under
// CurrentScript. A file that is UTF-8 throughout keeps every line as read. Composed of the
// codec's two steps, which the codec's tests hold to the reference codec; the tests of what
// applies the rule to whole files (Open, the converter, the editor) compare with it line by
// line.
#pragma once

#include "codec/ScriptCodec.h"

#include <string>
#include <string_view>

namespace orvelin::test {

inline std::string OpenedLine(std::string_view line) {
    return OpenKeepsLineAsRead(line) ? std::string(line) : ScriptAnsiToUtf8(line);
}

} // namespace orvelin::test
