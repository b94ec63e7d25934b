// The line rules as tables, in hex: what Open makes of a line it reads, and what each save
// writes for a line the editor holds (Thai row). Shared by the editor's and the converter's
// tests, which must agree with them.
#pragma once

namespace orvelin::test {

struct TOpenCase {
    const char* read;  // a line of the file
    const char* shown; // the line in the editor
};

inline constexpr TOpenCase kOpenCases[] = {
    {"41 42", "41 42"},
    {"A1", "E0 B8 81"},
    {"E0 B8 81", "E0 B8 81"},
    {"C3 A9", "E0 B8 A3 E0 B8 89"},
    {"C3 A9 E0 B8 81", "C3 A9 E0 B8 81"},
    {"E9", "E0 B9 89"},
    {"EF BB BF 41", "E0 B9 8F E0 B8 9B E0 B8 9F 41"},
    {"EF BB BF E0 B8 81", "EF BB BF E0 B8 81"},
    {"80 85 A0", ""},
    {"E0 B8 CD", "E0 B9 80 E0 B8 98 E0 B8 AD"}, // TIS-620 SARA E, THO THONG, O ANG
    {"E0 BA 81", "E0 BA 81"},             // Lao UTF-8: valid, and 0x81 is no byte of the ANSI form
    {"27 E2 82 AC 27", "27 E2 82 AC 27"}, // a euro sign and no Thai: kept as read
    {"4D C3 B6 6C 6C 65 72", "4D E0 B8 A3 E0 B8 96 6C 6C 65 72"}, // "Moeller": either; encoded
    {"28 E0 CD E0 B8 B9 B9 CA EC 29", // TIS-620 "(Athens)": E0 B8 B9 is no Thai here
     "28 E0 B9 80 E0 B8 AD E0 B9 80 E0 B8 98 E0 B8 99 E0 B8 99 E0 B8 AA E0 B9 8C 29"},
    {"E0 E0 B8 81", "E0 E0 B8 81"},                            // Thai and one stray byte: as read
    {"E0 B8 E0 B8 81", "E0 B9 80 E0 B8 98 E0 B9 80 E0 B8 98"}, // Thai and two stray bytes
    {"41 00 42", "41 00 42"},
    {"00 A1", "00 E0 B8 81"},
};

struct TSaveCase {
    const char* line; // an editor line
    const char* ansi; // written by "Save Type ANSI", before its CR LF
    const char* utf8; // written by "Save Type UTF8", before its CR LF
};

inline constexpr TSaveCase kSaveCases[] = {
    {"41 42", "41 42", "41 42"},
    {"E0 B8 81", "A1", "E0 B8 81"},
    {"C3 A9", "C3 A9", "C3 A9"},
    {"E0 B8 A3 E0 B8 89", "C3 A9", "E0 B8 A3 E0 B8 89"},
    {"E0 B9 8F E0 B8 9B E0 B8 9F 41", "EF BB BF 41", "E0 B9 8F E0 B8 9B E0 B8 9F 41"},
    {"EF BB BF E0 B8 81", "EF BB BF A1", "EF BB BF E0 B8 81"},
    {"", "", ""},
    {"00 E0 B8 81 FF", "00 A1 FF", "00 E0 B8 81 FF"},
};

} // namespace orvelin::test
