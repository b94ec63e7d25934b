#include "app/editor/TextOffsets.h"

#include "app/editor/Scintilla.h"

#include "codec/LineKernels.h"

#include <Qsci/qsciscintillabase.h>

#include <QByteArray>

#include <algorithm>

namespace orvelin {

QString TextOfBytes(std::string_view bytes) {
    // Whole runs of well-formed text go to Qt's decoder; a byte that begins no sequence
    // becomes one replacement character.
    QString text;
    text.reserve(static_cast<qsizetype>(bytes.size()));
    std::size_t run = 0, i = 0;
    const auto flush = [&] {
        if (i > run) text += QString::fromUtf8(bytes.data() + run, static_cast<qsizetype>(i - run));
    };
    while (i < bytes.size()) {
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            ++i;
            continue;
        }
        const std::size_t length = Utf8CharacterLength(bytes.substr(i));
        if (length > 0) {
            i += length;
            continue;
        }
        flush();
        text += QChar(QChar::ReplacementCharacter);
        run = ++i;
    }
    flush();
    return text;
}

TTextOffsets::TTextOffsets(QsciScintillaBase& edit) : edit_(edit) {}

void TTextOffsets::EnsureIndex() const {
    if (!(TScintilla(edit_).Call(TSci::SCI_GETLINECHARACTERINDEX) &
          TSci::SC_LINECHARACTERINDEX_UTF16))
        TScintilla(edit_).Call(TSci::SCI_ALLOCATELINECHARACTERINDEX,
                               TSci::SC_LINECHARACTERINDEX_UTF16);
}

TSciPos TTextOffsets::LineStartOffset(TSciLine line) const {
    return TScintilla(edit_).Call(TSci::SCI_INDEXPOSITIONFROMLINE, line,
                                  TSci::SC_LINECHARACTERINDEX_UTF16);
}

TTextOffsets::TLine TTextOffsets::LineAt(TSciPos position) const {
    const TSciLine line = TScintilla(edit_).Call(TSci::SCI_LINEFROMPOSITION, position);
    const TSciPos start = TScintilla(edit_).Call(TSci::SCI_POSITIONFROMLINE, line);
    TSciPos end = TScintilla(edit_).Call(TSci::SCI_POSITIONFROMLINE, line + 1);
    if (end < 0) end = TScintilla(edit_).Call(TSci::SCI_GETLENGTH);
    return {line, start, end};
}

int TTextOffsets::OffsetOf(TSciPos position) const {
    EnsureIndex();
    position = std::clamp(position, TSciPos{0}, TScintilla(edit_).Call(TSci::SCI_GETLENGTH));
    const TLine line = LineAt(position);
    const TSciPos within = TScintilla(edit_).Call(TSci::SCI_COUNTCODEUNITS, line.start, position);
    return static_cast<int>(LineStartOffset(line.line) + within);
}

TSciPos TTextOffsets::PositionOf(int offset, int* start) const {
    EnsureIndex();
    offset = std::clamp(offset, 0, Count());
    const TSciLine line = TScintilla(edit_).Call(TSci::SCI_LINEFROMINDEXPOSITION, offset,
                                                 TSci::SC_LINECHARACTERINDEX_UTF16);
    const TSciPos lineStart = TScintilla(edit_).Call(TSci::SCI_POSITIONFROMLINE, line);
    const TSciPos within = offset - LineStartOffset(line);
    if (start) *start = offset;
    const TSciPos position =
        TScintilla(edit_).Call(TSci::SCI_POSITIONRELATIVECODEUNITS, lineStart, within);
    // An offset between the two halves of a surrogate pair stands for the pair's start (the
    // control answers 0 for it).
    if (within > 0 && position <= lineStart) {
        if (start) *start = offset - 1;
        return TScintilla(edit_).Call(TSci::SCI_POSITIONRELATIVECODEUNITS, lineStart, within - 1);
    }
    return position;
}

int TTextOffsets::Between(TSciPos from, TSciPos to) const {
    return static_cast<int>(TScintilla(edit_).Call(TSci::SCI_COUNTCODEUNITS, from, to));
}

int TTextOffsets::Count() const {
    EnsureIndex();
    // The index's start of the line after the last is the end of the text.
    return static_cast<int>(LineStartOffset(TScintilla(edit_).Call(TSci::SCI_GETLINECOUNT)));
}

QString TTextOffsets::Text(TSciPos from, TSciPos to) const {
    const TSciPos length = TScintilla(edit_).Call(TSci::SCI_GETLENGTH);
    from = std::clamp(from, TSciPos{0}, length);
    to = std::clamp(to, from, length);
    if (from == to) return {};
    // Copied out, which leaves the gap the control keeps for edits where it is (a range
    // pointer would move it, and with it half of a big text).
    QByteArray bytes(to - from + 1, '\0');
    TScintilla(edit_).CallRange(TSci::SCI_GETTEXTRANGE, from, to, bytes.data());
    return TextOfBytes({bytes.constData(), static_cast<std::size_t>(to - from)});
}

} // namespace orvelin
