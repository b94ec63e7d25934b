#include "OpenRule.h"

namespace orvelin {

TFileForm FileFormOf(std::string_view file) {
    return IsWellFormedUtf8(file) ? TFileForm::Utf8 : TFileForm::Mixed;
}

TOpenChoice JudgeOpenLine(std::string_view line, TFileForm form) {
    const TOpenChoice choice = ScriptOpenLineChoice(line);
    if (form == TFileForm::Utf8 && choice == TOpenChoice::EncodedUtf8) return TOpenChoice::AsRead;
    return choice;
}

void AppendOpenedLine(std::size_t row, std::string_view line, TFileForm form, std::string& out) {
    // In a UTF-8 file every line is valid UTF-8 and kept: nothing to judge.
    if (form == TFileForm::Utf8)
        out.append(line);
    else
        ScriptOpenLineAppend(row, line, out);
}

std::size_t OpenedLineSize(std::size_t row, std::string_view line, TFileForm form) {
    return form == TFileForm::Utf8 ? line.size() : ScriptOpenLineSize(row, line);
}

} // namespace orvelin
