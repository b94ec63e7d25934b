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

// What the encoder does with a byte of the ANSI form that stands for no character under the
// row: Open keeps it in the line as that byte (the editor shows it as a box, and "Save Type
// ANSI" writes it back), the converter to UTF-8 leaves it out and names it.
enum class TNoCharacter : std::uint8_t { Keep, Drop };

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

// How many bytes ScriptOpenLineAppend appends for the line under the row, without making them.
std::size_t ScriptOpenLineSize(std::size_t row, std::string_view line);

// True when the bytes are well-formed UTF-8 throughout.
bool IsWellFormedUtf8(std::string_view bytes);
// The length of the well-formed UTF-8 sequence the bytes begin with (1 to 4), or 0 when they
// begin with none (or are empty).
std::size_t WellFormedUtf8Length(std::string_view bytes);

// How many bytes of the line TIS-620 leaves unassigned (0x80..0xA0, 0xDB..0xDE, 0xFC..0xFF),
// under every row: what Open's judgement of a line counts.
std::size_t UnassignedAnsiBytes(std::string_view line);

// True when the byte of the ANSI form stands for a character under the row: ASCII, the row's
// assigned bytes and, under the Thai row, the ten bytes Thai Windows adds.
bool AnsiByteHasCharacter(std::size_t row, unsigned char byte);

// The byte of the ANSI form that stands for the character under the row, or -1 where none
// does.
int AnsiByteOf(std::size_t row, char32_t cp);

// Open's judgement of a line, with what the converter reports about it.
enum class TOpenChoice : std::uint8_t {
    Ascii,       // no byte above 0x7F: the same either way
    AsRead,      // kept as read (OpenKeepsLineAsRead)
    Encoded,     // encoded from the ANSI form
    EncodedUtf8, // encoded from the ANSI form although it is well-formed UTF-8 too ("Moeller")
};
TOpenChoice ScriptOpenLineChoice(std::string_view line);

// The characters of the line that folding under the row leaves out: well-formed UTF-8
// characters other than ASCII, the row's assigned characters, the Windows extras under the
// Thai row, and characters made only of bytes that stand for no character.
std::size_t LostByFold(std::size_t row, std::string_view line);

// The script switch's work on one line: each character at an assigned position of row `from`
// becomes the character at the same position of row `to`; every other byte stays as it is.
void ScriptSwitchLineAppend(std::size_t from, std::size_t to, std::string_view line,
                            std::string& out);

// The codec into a raw buffer, for callers that keep their buffers from call to call: the
// result is written at `out` and its length returned. Up to kCodecSlack bytes past the result
// may be written.
inline constexpr std::size_t kCodecSlack = 64;
// `out` has room for line.size() + kCodecSlack bytes.
std::size_t ScriptUtf8ToAnsiTo(std::size_t row, std::string_view line, char* out);
// `out` has room for ScriptAnsiToUtf8Size(row, line, bytes) + kCodecSlack bytes.
std::size_t ScriptAnsiToUtf8To(std::size_t row, std::string_view line, TNoCharacter bytes,
                               char* out);
// The exact length of the line's UTF-8 form under the row.
std::size_t ScriptAnsiToUtf8Size(std::size_t row, std::string_view line, TNoCharacter bytes);

} // namespace orvelin
