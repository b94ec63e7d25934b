// The codec's byte kernels: each works on a line of bytes (any bytes, no line break) under a
// row given by its index into ScriptTable (0..5), by the rules of ScriptCodec.h, and reads
// nothing outside its input. None reads CurrentScript: a command reads it once and hands the
// row down. Nothing throws.
//
// One output convention for every kernel that makes bytes: it writes them at `out` and returns
// their length. Its length form tells the room `out` must have, less the slack: a kernel may
// write up to kCodecSlack bytes past its result, never further. `in` and `out` must not
// overlap.
//
//   operation                    writes at out                    room (plus kCodecSlack)
//   fold UTF-8 to the ANSI form  Utf8ToAnsi(row, in, out)         in.size(): a fold never grows
//   encode the ANSI form         AnsiToUtf8(row, in, mode, out)   AnsiToUtf8Length(row, in, mode)
//                                                                 exactly, or AnsiToUtf8Room
//   move a row's characters      SwitchRow(from, to, in, out)     in.size(): a move keeps length
//
//   test or count                returns
//   ValidAscii(in)               true when no byte is above 0x7F
//   ValidUtf8(in)                true when well-formed UTF-8 throughout
//   Utf8CharacterLength(in)      the length of the well-formed character `in` begins with, or 0
//   ScanThaiUtf8(in)             TLineScan: ASCII only, high bytes without Thai, or Thai
//   CountUnassigned(in)          the bytes TIS-620 leaves unassigned
//   CountLostByFold(row, in)     the characters Utf8ToAnsi leaves out
//
// The fold, the encoder and its length, the ASCII and UTF-8 tests, the scan for Thai and the
// count of unassigned bytes run the fastest of the scalar, SSE2 and AVX2 kernel sets the
// processor has (CodecKernels.h). AppendWritten puts what any of the writing kernels makes
// onto the end of a string.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace orvelin {

inline constexpr std::size_t kCodecSlack = 64;

// What the encoder does with a byte of the ANSI form that stands for no character under the
// row: Open keeps it in the line as that byte (the editor shows it as a box, and "Save Type
// ANSI" writes it back), the converter to UTF-8 leaves it out and names it.
enum class TNoCharacter : std::uint8_t { Keep, Drop };

std::size_t Utf8ToAnsi(std::size_t row, std::string_view in, char* out);

std::size_t AnsiToUtf8(std::size_t row, std::string_view in, TNoCharacter mode, char* out);
std::size_t AnsiToUtf8Length(std::size_t row, std::string_view in, TNoCharacter mode);
// Three bytes per byte for a short line, which costs no pass to measure; the exact length for
// a longer one, so that a long ASCII line never holds room for three times its size.
std::size_t AnsiToUtf8Room(std::size_t row, std::string_view in, TNoCharacter mode);

// Each character at an assigned position of row `from` becomes the character at the same
// position of row `to`; every other byte stays as it is.
std::size_t SwitchRow(std::size_t from, std::size_t to, std::string_view in, char* out);

bool ValidAscii(std::string_view in);
// The Unicode standard's table of well-formed byte sequences: no overlong form, no surrogate,
// nothing above U+10FFFF.
bool ValidUtf8(std::string_view in);
// 1 to 4, or 0 when `in` begins with no well-formed character (or is empty).
std::size_t Utf8CharacterLength(std::string_view in);

// What the scan for Thai finds in a line.
enum class TLineScan : std::uint8_t {
    Ascii,  // no byte above 0x7F: the encoder would give the line back unchanged
    NoThai, // high bytes, but no UTF-8 form of an assigned Thai character
    Thai,   // the UTF-8 form of an assigned Thai character (E0 B8 81..BA, E0 B8 BF, E0 B9 80..9B)
};
TLineScan ScanThaiUtf8(std::string_view in);

// The bytes 0x80..0xA0, 0xDB..0xDE and 0xFC..0xFF, under every row.
std::size_t CountUnassigned(std::string_view in);

// Well-formed UTF-8 characters other than ASCII, the row's assigned characters, the Windows
// extras under the Thai row, and characters made only of bytes that stand for no character.
std::size_t CountLostByFold(std::size_t row, std::string_view in);

// True when the byte of the ANSI form stands for a character under the row: ASCII, the row's
// assigned bytes and, under the Thai row, the ten bytes Thai Windows adds.
bool AnsiByteHasCharacter(std::size_t row, unsigned char byte);

// The byte of the ANSI form that stands for the character under the row, or -1 where none
// does.
int AnsiByteOf(std::size_t row, char32_t cp);

// Appends to `out` what `write(char* at)` writes and returns the length of, given the room its
// length form tells. A short result is made on the stack and copied once, which saves
// zero-filling room in the string for it; a longer one is made in place.
template <class Write> void AppendWritten(std::string& out, std::size_t room, Write&& write) {
    constexpr std::size_t kStackBytes = 1024;
    if (room <= kStackBytes - kCodecSlack) {
        char buffer[kStackBytes];
        out.append(buffer, write(buffer));
        return;
    }
    const std::size_t at = out.size();
    out.resize(at + room + kCodecSlack);
    out.resize(at + write(out.data() + at));
}

} // namespace orvelin
