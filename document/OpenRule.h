// How Open judges the lines of a file, for the editor and the converter alike: the rule is
// here, and the byte kernels it is made of are in codec/LineKernels.h.
//
// A file that is well-formed UTF-8 as a whole keeps every line as read: its lines that could
// read as either (valid UTF-8 with no Thai and no byte TIS-620 leaves unassigned: "Möller",
// "£5") are the UTF-8 their neighbours are. A file that is not is judged line by line:
// - a line with UTF-8 Thai (LineHasThaiUtf8) is kept as read;
// - a line of valid UTF-8 holding a byte TIS-620 leaves unassigned ("€", curly quotes, U+00A0)
//   is kept as read: encoding it would drop bytes, and it cannot be TIS-620 text;
// - every other line is taken as the ANSI form and encoded, a byte that stands for no
//   character staying as that byte. A line of ASCII is the same either way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace orvelin {

// What is known of the file a line belongs to.
enum class TFileForm : std::uint8_t {
    Utf8,  // the whole file is well-formed UTF-8
    Mixed, // some line of it is not
};

// The form of a whole file.
TFileForm FileFormOf(std::string_view file);

// Open's judgement of a line, with what the converter reports about it.
enum class TOpenChoice : std::uint8_t {
    Ascii,       // no byte above 0x7F: the same either way
    AsRead,      // kept as read
    Encoded,     // encoded from the ANSI form
    EncodedUtf8, // encoded from the ANSI form although it is well-formed UTF-8 too ("Moeller")
};

// Open's judgement of one line of a file of that form.
TOpenChoice JudgeOpenLine(std::string_view line, TFileForm form);

// True when Open puts the line into the editor as it stands.
inline bool KeptAsRead(TOpenChoice choice) {
    return choice == TOpenChoice::Ascii || choice == TOpenChoice::AsRead;
}

// Appends the line as Open puts it into the editor under the row.
void AppendOpenedLine(std::size_t row, std::string_view line, TFileForm form, std::string& out);

// How many bytes AppendOpenedLine appends.
std::size_t OpenedLineSize(std::size_t row, std::string_view line, TFileForm form);

} // namespace orvelin
