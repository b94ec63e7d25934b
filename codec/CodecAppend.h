// The line codec writing onto the end of an existing buffer, for the document layer, which
// gathers millions of lines into one buffer and so saves a string per line. Same rules and
// same current row as ScriptCodec.h; `out` keeps what it held, and `line` must not view into
// `out`.
#pragma once

#include <cstddef>
#include <cstdint>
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

// True when the bytes are well-formed UTF-8 throughout.
bool IsWellFormedUtf8(std::string_view bytes);
// The length of the well-formed UTF-8 sequence the bytes begin with (1 to 4), or 0 when they
// begin with none (or are empty).
std::size_t WellFormedUtf8Length(std::string_view bytes);

// How many bytes of the line stand for no character of the ANSI form: those ScriptAnsiToUtf8
// drops.
std::size_t UnassignedAnsiBytes(std::string_view line);

// Open's judgement of a line, with what the converter reports about it.
enum class TOpenChoice : std::uint8_t {
    Ascii,       // no byte above 0x7F: the same either way
    AsRead,      // kept as read (OpenKeepsLineAsRead)
    Encoded,     // encoded from the ANSI form
    EncodedUtf8, // encoded from the ANSI form although it is well-formed UTF-8 too ("Moeller")
};
TOpenChoice ScriptOpenLineChoice(std::string_view line);

// The non-ASCII bytes of the line that are no character of the row: all but the three-byte
// forms of the row's assigned characters. Folding keeps them, or folds them into bytes that do
// not read back. Counted from the first byte as the decoder folds: a lead byte takes the two
// bytes after it, and a form cut short by the end of the line counts as the bytes left.
std::size_t ForeignToRow(std::size_t row, std::string_view line);

// The codec into a raw buffer, for callers that keep their buffers from call to call: the
// result is written at `out` and its length returned. Up to kCodecSlack bytes past the result
// may be written.
inline constexpr std::size_t kCodecSlack = 64;
// `out` has room for line.size() + kCodecSlack bytes.
std::size_t ScriptUtf8ToAnsiTo(std::size_t row, std::string_view line, char* out);
// `out` has room for ScriptAnsiToUtf8Size(line) + kCodecSlack bytes.
std::size_t ScriptAnsiToUtf8To(std::size_t row, std::string_view line, char* out);
// The exact length of the line's ScriptAnsiToUtf8 form, the same under every row.
std::size_t ScriptAnsiToUtf8Size(std::string_view line);

} // namespace orvelin
