#include "document/OpenRule.h"

#include "codec/LineKernels.h"
#include "codec/ScriptCodec.h"

namespace orvelin {

TFileForm FileFormOf(std::string_view file) {
    return ValidUtf8(file) ? TFileForm::Utf8 : TFileForm::Mixed;
}

// The scan for Thai runs first: most lines are ASCII, or TIS-620 without a hit, and are done
// then.
TOpenChoice JudgeOpenLine(std::string_view line, TFileForm form) {
    switch (ScanThaiUtf8(line)) {
    case TLineScan::Ascii:
        return TOpenChoice::Ascii;
    case TLineScan::Thai:
        // Valid UTF-8 with Thai is what the detector looks for; only a line with stray bytes
        // needs its count of them.
        return ValidUtf8(line) || LineHasThaiUtf8(line) ? TOpenChoice::AsRead
                                                        : TOpenChoice::Encoded;
    case TLineScan::NoThai:
        break;
    }
    if (!ValidUtf8(line)) return TOpenChoice::Encoded;
    if (CountUnassigned(line) > 0) return TOpenChoice::AsRead;
    return form == TFileForm::Utf8 ? TOpenChoice::AsRead : TOpenChoice::EncodedUtf8;
}

void AppendOpenedLine(std::size_t row, std::string_view line, TFileForm form, std::string& out) {
    // In a UTF-8 file every line is valid UTF-8 and kept: nothing to judge.
    if (form == TFileForm::Utf8 || KeptAsRead(JudgeOpenLine(line, form))) {
        out.append(line);
        return;
    }
    constexpr TNoCharacter kKeep = TNoCharacter::Keep;
    AppendWritten(out, AnsiToUtf8Room(row, line, kKeep),
                  [&](char* at) { return AnsiToUtf8(row, line, kKeep, at); });
}

std::size_t OpenedLineSize(std::size_t row, std::string_view line, TFileForm form) {
    if (form == TFileForm::Utf8 || KeptAsRead(JudgeOpenLine(line, form))) return line.size();
    return AnsiToUtf8Length(row, line, TNoCharacter::Keep);
}

} // namespace orvelin
