#include "app/editor/TextOffsets.h"

#include "codec/LineKernels.h"

#include <Qsci/qsciscintillabase.h>

#include <QByteArray>

#include <algorithm>

namespace orvelin {

using B = QsciScintillaBase;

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
    if (!(edit_.SendScintilla(B::SCI_GETLINECHARACTERINDEX) & B::SC_LINECHARACTERINDEX_UTF16))
        edit_.SendScintilla(B::SCI_ALLOCATELINECHARACTERINDEX,
                            static_cast<unsigned long>(B::SC_LINECHARACTERINDEX_UTF16));
}

long TTextOffsets::LineStartOffset(long line) const {
    return edit_.SendScintilla(B::SCI_INDEXPOSITIONFROMLINE, static_cast<unsigned long>(line),
                               static_cast<long>(B::SC_LINECHARACTERINDEX_UTF16));
}

TTextOffsets::TLine TTextOffsets::LineAt(long position) const {
    const long line =
        edit_.SendScintilla(B::SCI_LINEFROMPOSITION, static_cast<unsigned long>(position));
    const long start =
        edit_.SendScintilla(B::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
    long end = edit_.SendScintilla(B::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line + 1));
    if (end < 0) end = edit_.SendScintilla(B::SCI_GETLENGTH);
    return {line, start, end};
}

int TTextOffsets::OffsetOf(long position) const {
    EnsureIndex();
    position = std::clamp(position, 0L, edit_.SendScintilla(B::SCI_GETLENGTH));
    const TLine line = LineAt(position);
    const long within = edit_.SendScintilla(B::SCI_COUNTCODEUNITS,
                                            static_cast<unsigned long>(line.start), position);
    return static_cast<int>(LineStartOffset(line.line) + within);
}

long TTextOffsets::PositionOf(int offset, int* start) const {
    EnsureIndex();
    offset = std::clamp(offset, 0, Count());
    const long line =
        edit_.SendScintilla(B::SCI_LINEFROMINDEXPOSITION, static_cast<unsigned long>(offset),
                            static_cast<long>(B::SC_LINECHARACTERINDEX_UTF16));
    const long lineStart =
        edit_.SendScintilla(B::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
    const long within = offset - LineStartOffset(line);
    if (start) *start = offset;
    const long position = edit_.SendScintilla(B::SCI_POSITIONRELATIVECODEUNITS,
                                              static_cast<unsigned long>(lineStart), within);
    // An offset between the two halves of a surrogate pair stands for the pair's start (the
    // control answers 0 for it).
    if (within > 0 && position <= lineStart) {
        if (start) *start = offset - 1;
        return edit_.SendScintilla(B::SCI_POSITIONRELATIVECODEUNITS,
                                   static_cast<unsigned long>(lineStart), within - 1);
    }
    return position;
}

int TTextOffsets::Between(long from, long to) const {
    return static_cast<int>(
        edit_.SendScintilla(B::SCI_COUNTCODEUNITS, static_cast<unsigned long>(from), to));
}

int TTextOffsets::Count() const {
    EnsureIndex();
    // The index's start of the line after the last is the end of the text.
    return static_cast<int>(LineStartOffset(edit_.SendScintilla(B::SCI_GETLINECOUNT)));
}

QString TTextOffsets::Text(long from, long to) const {
    const long length = edit_.SendScintilla(B::SCI_GETLENGTH);
    from = std::clamp(from, 0L, length);
    to = std::clamp(to, from, length);
    if (from == to) return {};
    // Copied out, which leaves the gap the control keeps for edits where it is (a range
    // pointer would move it, and with it half of a big text).
    QByteArray bytes(to - from + 1, '\0');
    edit_.SendScintilla(B::SCI_GETTEXTRANGE, from, to, bytes.data());
    return TextOfBytes({bytes.constData(), static_cast<std::size_t>(to - from)});
}

} // namespace orvelin
