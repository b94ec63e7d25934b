// How Open takes the lines of a file, for the editor and the converter alike.
//
// A file that is well-formed UTF-8 as a whole keeps every line as read: its lines that could
// read as either (valid UTF-8 with no Thai and no byte TIS-620 leaves unassigned: "Möller",
// "£5") are the UTF-8 their neighbours are. A file that is not is judged line by line: a line
// with UTF-8 Thai, or of valid UTF-8 holding a byte TIS-620 leaves unassigned, is kept as
// read, and every other line is taken as the ANSI form and encoded, a byte that stands for no
// character staying as that byte.
#pragma once

#include "codec/CodecAppend.h"

#include <cstddef>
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
