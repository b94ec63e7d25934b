// The line rules as tables, in hex: how Open judges a line and what it makes of it, and what
// each save writes for a line the editor holds (Thai row). Open's rule is document/OpenRule;
// the tests of the rule, the editor and the converter must agree with these.
#pragma once

namespace orvelin::test {

// Open's judgement of a line of a file that is not UTF-8 throughout: kept as read, or encoded.
struct TJudgeCase {
    const char* in;
    bool kept;
    const char* what;
};

inline constexpr TJudgeCase kJudgeCases[] = {
    {"", true, "empty line"},
    {"3C 3F 70 68 70", true, "ASCII is the same either way"},
    {"E0 B8 81", true, "UTF-8 Thai"},
    {"A1", false, "TIS-620 letter"},
    {"27 E2 82 AC 27", true, "valid UTF-8 '\u20AC' without Thai: 0x82 is no TIS-620 byte"},
    {"E2 82 B9", true, "U+20B9 RUPEE SIGN"},
    {"E2 80 9C 61 E2 80 9D", true, "curly quotes"},
    {"46 C2 A0 43 46 41", true, "F U+00A0 CFA"},
    {"4D C3 B6 6C 6C 65 72", false, "Moeller: valid UTF-8 and plausible TIS-620, encoded"},
    {"27 C2 A3 27", false, "pound sign: its bytes are TIS-620 letters too"},
    {"E2 82 AC FF", false, "not valid UTF-8 and no Thai"},
    {"80 85 A0", false, "bytes of no character and no UTF-8"},
    {"28 E0 CD E0 B8 B9 B9 CA EC 29", false, "TIS-620 word that holds E0 B8 B9"},
    {"E0 E0 B8 81", true, "Thai with one stray byte"},
    {"E0 B8 E0 B8 81", false, "Thai with two stray bytes"},
    {"EF BB BF 41", false, "byte order mark: valid, but all its bytes are TIS-620 letters"},
};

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
