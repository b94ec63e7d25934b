// The line rules as tables, in hex: what Open makes of a line it reads, and what each save
// writes for a line the editor holds (Thai row). Shared by the editor's and the converter's
// tests, which must agree with them.
#pragma once

namespace orvelin::test {

struct TOpenCase {
    const char* read;  // a line of a file that is not UTF-8 throughout
    const char* shown; // the line in the editor
    // The line in the editor when it is the file's only line, where that differs: a file of
    // well-formed UTF-8 throughout keeps every line as read.
    const char* alone = nullptr;
};

inline constexpr TOpenCase kOpenCases[] = {
    {"41 42", "41 42"},
    {"A1", "E0 B8 81"},
    {"E0 B8 81", "E0 B8 81"},
    {"C3 A9", "E0 B8 A3 E0 B8 89", "C3 A9"},
    {"C3 A9 E0 B8 81", "C3 A9 E0 B8 81"},
    {"E9", "E0 B9 89"},
    {"EF BB BF 41", "E0 B9 8F E0 B8 9B E0 B8 9F 41", "EF BB BF 41"},
    {"EF BB BF E0 B8 81", "EF BB BF E0 B8 81"},
    {"80 85 A0", "E2 82 AC E2 80 A6 C2 A0"},    // Thai Windows' euro sign, ellipsis, no-break space
    {"E0 B8 CD", "E0 B9 80 E0 B8 98 E0 B8 AD"}, // TIS-620 SARA E, THO THONG, O ANG
    {"E0 BA 81", "E0 BA 81"},                   // Lao UTF-8: valid, and 0x81 is no byte of TIS-620
    {"27 E2 82 AC 27", "27 E2 82 AC 27"},       // a euro sign and no Thai: kept as read
    {"4D C3 B6 6C 6C 65 72", "4D E0 B8 A3 E0 B8 96 6C 6C 65 72", // "Moeller": either way
     "4D C3 B6 6C 6C 65 72"},
    {"28 E0 CD E0 B8 B9 B9 CA EC 29", // TIS-620 "(Athens)": E0 B8 B9 is no Thai here
     "28 E0 B9 80 E0 B8 AD E0 B9 80 E0 B8 98 E0 B8 99 E0 B8 99 E0 B8 AA E0 B9 8C 29"},
    {"E0 E0 B8 81", "E0 E0 B8 81"}, // Thai and one stray byte: as read
    {"E0 B8 E0 B8 81",              // Thai and two stray bytes: TIS-620, and 0x81 kept as a byte
     "E0 B9 80 E0 B8 98 E0 B9 80 E0 B8 98 81"},
    {"41 00 42", "41 00 42"},
    {"00 A1", "00 E0 B8 81"},
    {"A1 93 A2 94 85 95 96 97", // Windows punctuation among Thai letters
     "E0 B8 81 E2 80 9C E0 B8 82 E2 80 9D E2 80 A6 E2 80 A2 E2 80 93 E2 80 94"},
    {"81 A1 FC DB", "81 E0 B8 81 FC DB"}, // bytes without a character stay as bytes
    {"DB 81 A1", "DB 81 E0 B8 81"},       // two of them that happen to spell U+06C1
};

struct TSaveCase {
    const char* line; // an editor line
    const char* ansi; // written by "Save Type ANSI", before its CR LF
    const char* utf8; // written by "Save Type UTF8", before its CR LF
};

inline constexpr TSaveCase kSaveCases[] = {
    {"41 42", "41 42", "41 42"},
    {"E0 B8 81", "A1", "E0 B8 81"},
    {"63 61 66 C3 A9", "63 61 66", "63 61 66 C3 A9"}, // é has no byte: left out
    {"E0 B8 A3 E0 B8 89", "C3 A9", "E0 B8 A3 E0 B8 89"},
    {"E0 B9 8F E0 B8 9B E0 B8 9F 41", "EF BB BF 41", "E0 B9 8F E0 B8 9B E0 B8 9F 41"},
    {"EF BB BF E0 B8 81", "A1", "EF BB BF E0 B8 81"}, // nor has a byte order mark
    {"", "", ""},
    {"00 E0 B8 81 FF", "00 A1 FF", "00 E0 B8 81 FF"},
    {"E2 80 9C 41 E2 80 9D E2 80 A6", "93 41 94 85", "E2 80 9C 41 E2 80 9D E2 80 A6"},
    {"E4 B8 AD F0 9F 98 80 41", "41", "E4 B8 AD F0 9F 98 80 41"}, // 中 and an emoji
    {"81 DB 81", "81 DB 81", "81 DB 81"}, // what Open kept of bytes without a character
};

} // namespace orvelin::test
