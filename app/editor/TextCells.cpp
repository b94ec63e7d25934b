#include "app/editor/TextCells.h"

#include "codec/LineKernels.h"

#include <QChar>
#include <QString>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace orvelin {

namespace {

// One character of the line: a code point, or a byte that begins no well-formed sequence,
// which the control also counts as a character of its own.
struct TChar {
    char32_t code;
    std::size_t length;
};

TChar CharAt(std::string_view line, std::size_t i) {
    const auto lead = static_cast<unsigned char>(line[i]);
    if (lead < 0x80) return {lead, 1};
    const std::size_t length = Utf8CharacterLength(line.substr(i));
    if (length == 0) return {QChar::ReplacementCharacter, 1};
    char32_t code = lead & (0x7Fu >> length);
    for (std::size_t k = 1; k < length; ++k)
        code = (code << 6) | (static_cast<unsigned char>(line[i + k]) & 0x3Fu);
    return {code, length};
}

bool IsThai(char32_t c) {
    return c >= 0x0E00 && c <= 0x0E7F;
}

// A Thai vowel or tone mark that Unicode joins to the character before it: the marks above
// and below, and SARA AM.
bool JoinsThePrevious(char32_t c) {
    return IsThai(c) && (IsCombiningMark(c) || c == 0x0E33);
}

int Advance(char32_t c, int column) {
    if (c == U'\t') return column + kTabWidth - column % kTabWidth;
    return IsCombiningMark(c) ? column : column + 1;
}

// The line as Qt's text, with the byte offset of each UTF-16 unit and of the end.
struct TDecoded {
    QString text;
    std::vector<std::uint32_t> offsetOfUnit;
};

TDecoded Decode(std::string_view line) {
    TDecoded d;
    d.text.reserve(static_cast<qsizetype>(line.size()));
    d.offsetOfUnit.reserve(line.size() + 1);
    for (std::size_t i = 0; i < line.size();) {
        const TChar ch = CharAt(line, i);
        const auto offset = static_cast<std::uint32_t>(i);
        if (QChar::requiresSurrogates(ch.code)) {
            d.text += QChar(QChar::highSurrogate(ch.code));
            d.text += QChar(QChar::lowSurrogate(ch.code));
            d.offsetOfUnit.insert(d.offsetOfUnit.end(), 2, offset);
        } else {
            d.text += QChar(static_cast<char16_t>(ch.code));
            d.offsetOfUnit.push_back(offset);
        }
        i += ch.length;
    }
    d.offsetOfUnit.push_back(static_cast<std::uint32_t>(line.size()));
    return d;
}

} // namespace

bool IsCombiningMark(char32_t c) {
    if (c < 0x300) return false; // nothing below the combining diacritical marks combines
    const QChar::Category category = QChar::category(c);
    return category == QChar::Mark_NonSpacing || category == QChar::Mark_Enclosing;
}

int ColumnAfter(std::string_view bytes, int column) {
    for (std::size_t i = 0; i < bytes.size();) {
        const TChar ch = CharAt(bytes, i);
        column = Advance(ch.code, column);
        i += ch.length;
    }
    return column;
}

std::u32string ColumnText(std::string_view line) {
    std::u32string out;
    for (std::size_t i = 0; i < line.size();) {
        const TChar ch = CharAt(line, i);
        const int column = static_cast<int>(out.size());
        const int after = Advance(ch.code, column);
        if (ch.code == U'\t')
            out.append(static_cast<std::size_t>(after - column), U' ');
        else if (after > column)
            out += ch.code;
        i += ch.length;
    }
    return out;
}

TLineCells::TLineCells(std::string_view line) : line_(line) {
    if (line.size() > kMaxAnalysedLine) return;
    if (ValidAscii(line)) return;

    const TDecoded d = Decode(line);
    std::vector<bool> boundary(line.size() + 1, false);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, d.text);
    for (qsizetype unit = 0; unit >= 0; unit = finder.toNextBoundary())
        boundary[d.offsetOfUnit[static_cast<std::size_t>(unit)]] = true;
    // A Thai mark after anything but Thai starts a cell of its own.
    char32_t previous = U'\n';
    for (std::size_t i = 0; i < line.size();) {
        const TChar ch = CharAt(line, i);
        if (JoinsThePrevious(ch.code) && !IsThai(previous)) boundary[i] = true;
        hasThai_ = hasThai_ || IsThai(ch.code);
        previous = ch.code;
        i += ch.length;
    }
    for (std::size_t i = 0; i <= line.size(); ++i)
        if (boundary[i]) boundaries_.push_back(static_cast<std::uint32_t>(i));
}

std::size_t TLineCells::NextCharacter(std::size_t offset) const {
    return offset + CharAt(line_, offset).length;
}

bool TLineCells::IsBoundary(std::size_t offset) const {
    if (boundaries_.empty()) return offset <= line_.size();
    return std::binary_search(boundaries_.begin(), boundaries_.end(), offset);
}

std::size_t TLineCells::Floor(std::size_t offset) const {
    offset = std::min(offset, line_.size());
    if (boundaries_.empty()) return offset;
    return *(std::upper_bound(boundaries_.begin(), boundaries_.end(), offset) - 1);
}

std::size_t TLineCells::Ceil(std::size_t offset) const {
    offset = std::min(offset, line_.size());
    if (boundaries_.empty()) return offset;
    return *std::lower_bound(boundaries_.begin(), boundaries_.end(), offset);
}

std::size_t TLineCells::CellEnd(std::size_t offset) const {
    if (offset >= line_.size()) return line_.size();
    if (boundaries_.empty()) return NextCharacter(offset);
    return *std::upper_bound(boundaries_.begin(), boundaries_.end(), offset);
}

TLineCells::TPlace TLineCells::AtColumn(int column) const {
    TPlace place{0, 0};
    while (place.offset < line_.size() && place.column < column) {
        const std::size_t end = CellEnd(place.offset);
        const int reached =
            ColumnAfter(line_.substr(place.offset, end - place.offset), place.column);
        if (reached > column) break; // a tab or a wide cell that spans the column
        place = {end, reached};
    }
    return place;
}

std::vector<std::size_t> TLineCells::ThaiWordStops() const {
    std::vector<std::size_t> stops;
    if (!hasThai_) return stops;
    const TDecoded d = Decode(line_);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, d.text);
    for (qsizetype unit = finder.toNextBoundary(); unit > 0 && unit < d.text.size();
         unit = finder.toNextBoundary()) {
        const std::size_t offset = d.offsetOfUnit[static_cast<std::size_t>(unit)];
        const QChar before = d.text[unit - 1];
        const QChar after = d.text[unit];
        // Inside Thai text, or where it meets a letter or digit of another script with no
        // space between; next to blanks and punctuation the control's own word rules hold.
        const bool thaiBefore = IsThai(before.unicode());
        const bool thaiAfter = IsThai(after.unicode());
        if (((thaiBefore && thaiAfter) || (thaiBefore && after.isLetterOrNumber()) ||
             (thaiAfter && before.isLetterOrNumber())) &&
            IsBoundary(offset))
            stops.push_back(offset);
    }
    return stops;
}

} // namespace orvelin
