// Character offsets in the editor's text as Qt's text interfaces count them (UTF-16 code
// units), and the byte positions they stand for.
//
// Backed by the control's index of characters per line, which it makes on first use (one pass
// over the text) and keeps up to date with every edit from then on: a conversion is a binary
// search over the lines plus a count within one line, however big the text.
#pragma once

#include "app/editor/Scintilla.h"

#include <QString>

#include <string_view>

namespace orvelin {

// The text of UTF-8 bytes as Qt holds it, with one U+FFFD for each byte that begins no
// well-formed sequence: the control counts such a byte as one character, and so does this, so
// that offsets and texts agree.
QString TextOfBytes(std::string_view bytes);

class TTextOffsets {
public:
    explicit TTextOffsets(QsciScintillaBase& edit);

    // The offset of a byte position (which should stand at the start of a character).
    int OffsetOf(TSciPos position) const;
    // The byte position of an offset, with the offset held to 0 .. Count(); inside a surrogate
    // pair, the pair's. `start`, where given, gets the offset of the character found there.
    TSciPos PositionOf(int offset, int* start = nullptr) const;
    // The offsets between two byte positions of one line (from <= to, both at the start of a
    // character): a count over those bytes alone, however far into a long line they are.
    int Between(TSciPos from, TSciPos to) const;
    // The offset of the end of the text.
    int Count() const;
    // The text between two byte positions.
    QString Text(TSciPos from, TSciPos to) const;
    // The line that holds a byte position, its first byte and the byte after its break.
    struct TLine {
        TSciLine line;
        TSciPos start, end;
    };
    TLine LineAt(TSciPos position) const;

private:
    // Makes the control's index of characters per line, unless it has one.
    void EnsureIndex() const;
    TSciPos LineStartOffset(TSciLine line) const;

    QsciScintillaBase& edit_;
};

} // namespace orvelin
