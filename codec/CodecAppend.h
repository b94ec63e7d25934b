// The line codec writing onto the end of an existing buffer, for the document layer, which
// gathers millions of lines into one buffer and so saves a string per line. Same rules and
// same current row as ScriptCodec.h; `out` keeps what it held, and `line` must not view into
// `out`.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace orvelin {

// The row CurrentScript names, checked. Work that runs on several threads reads it once, on
// the thread that starts it, and hands the row to the forms below that take one.
std::size_t CurrentRow();

void ScriptUtf8ToAnsiAppend(std::string_view line, std::string& out);
void ScriptAnsiToUtf8Append(std::string_view line, std::string& out);

// What opening a file does with one of its lines: appends the line as it stands where
// OpenKeepsLineAsRead holds for it, and its ScriptAnsiToUtf8 form otherwise.
void ScriptOpenLineAppend(std::string_view line, std::string& out);

// The same three under a row given (0..5) instead of CurrentScript.
void ScriptUtf8ToAnsiAppend(std::size_t row, std::string_view line, std::string& out);
void ScriptAnsiToUtf8Append(std::size_t row, std::string_view line, std::string& out);
void ScriptOpenLineAppend(std::size_t row, std::string_view line, std::string& out);

// How many bytes ScriptOpenLineAppend appends for the line, without making them (the same
// under every row).
std::size_t ScriptOpenLineSize(std::string_view line);

// How many bytes of the line stand for no character of the ANSI form: those ScriptAnsiToUtf8
// drops.
std::size_t UnassignedAnsiBytes(std::string_view line);

} // namespace orvelin
