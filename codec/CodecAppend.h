// The line codec writing onto the end of an existing buffer, for the document layer, which
// gathers millions of lines into one buffer and so saves a string per line. Same rules and
// same current row as ScriptCodec.h; `out` keeps what it held, and `line` must not view into
// `out`.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace orvelin {

void ScriptUtf8ToAnsiAppend(std::string_view line, std::string& out);
void ScriptAnsiToUtf8Append(std::string_view line, std::string& out);

// What opening a file does with one of its lines: appends the line as it stands when
// LineHasThaiUtf8 holds for it, and its ScriptAnsiToUtf8 form otherwise; in one scan.
void ScriptOpenLineAppend(std::string_view line, std::string& out);

// How many bytes ScriptOpenLineAppend appends for the line, without making them.
std::size_t ScriptOpenLineSize(std::string_view line);

} // namespace orvelin
