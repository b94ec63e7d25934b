// The script table and the line codec between UTF-8 and the ANSI form.
//
// The ANSI form of a script is a single-byte layout: bytes 0x00..0x7F are ASCII, and each
// assigned byte b (0xA1..0xDA, 0xDF..0xFB) stands for the code point block start + (b - 0xA0)
// of the script's Unicode block. Under the Thai row this is TIS-620 as Thai Windows writes it
// (code page 874), which also gives ten of TIS-620's unassigned bytes a character: 0x80 €,
// 0x85 …, 0x91 ‘, 0x92 ’, 0x93 “, 0x94 ”, 0x95 •, 0x96 –, 0x97 —, 0xA0 no-break space. The
// other bytes of 0x80..0xA0, 0xDB..0xDE and 0xFC..0xFF (under the other rows all of them)
// stand for no character.
//
// These are the codec's public names under the current row; the byte kernels they are made of,
// each taking its row, are in LineKernels.h. Every routine takes a line (bytes without a line
// break) and treats it purely as bytes: any byte string is accepted, nothing throws but
// std::bad_alloc.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace orvelin {

// One script: the UTF-8 lead byte of its block, and the second byte of the block's first 64
// positions (the next 64 positions use SecondByteBase + 1).
struct TScriptRow {
    std::uint8_t LeadByte;
    std::uint8_t SecondByteBase;
};

// Rows: 0 Thai, 1 Lao, 2 Khmer, 3 Myanmar, 4 Malayalam, 5 Mongolian.
extern const std::array<TScriptRow, 6> ScriptTable;

// The row that ScriptUtf8ToAnsi and ScriptAnsiToUtf8 work under, 0..5. Read afresh on every
// call; the program starts with 0 (Thai).
extern std::int32_t CurrentScript;

// The row CurrentScript names, checked. A command reads it once, where it starts, and hands
// the row to the kernels.
std::size_t CurrentRow();

// Decoder: the line in the ANSI form, written so that Open reads it back as it stands. ASCII
// is copied; each well-formed UTF-8 character of the current row's assigned positions becomes
// its byte, and under the Thai row so does each of the ten Windows characters; a byte that
// begins no well-formed UTF-8 sequence is copied as that byte, and so is a character made only
// of bytes that stand for no character (Open makes those bytes into it). Every other character
// (é, 中, an emoji) has no form in the ANSI form and is left out: it is never written as bytes
// that read back as other characters.
std::string ScriptUtf8ToAnsi(std::string_view line);

// Encoder: ASCII bytes are copied, each byte that stands for a character under the current row
// becomes that character's UTF-8 form, and a byte that stands for no character stays in the
// line as that byte.
std::string ScriptAnsiToUtf8(std::string_view line);

// Detector: true when the line holds the UTF-8 form of an assigned Thai character
// (E0 B8 81..BA, E0 B8 BF, E0 B9 80..9B), whatever row is current, and these characters are at
// least as many as the line's invalid bytes. The invalid bytes are counted from the first byte
// on: a well-formed UTF-8 sequence is stepped over, any other byte counts as one invalid byte.
// So a TIS-620 line whose SARA E, THO THONG, NO NU ... happen to spell a Thai character, but
// which also holds many bytes that are no UTF-8, is no hit; a UTF-8 line with a stray byte is.
bool LineHasThaiUtf8(std::string_view line);

} // namespace orvelin
