/*
 * Lays out the margins from one table and keeps the number column as wide as the line count needs.
 * OnStylesReset applies the table, colours and markers, then has the number width worked out
 * afresh. After that, content updates recount the digits, and the margin is touched only when
 * their number changes, with digits_ remembering the last one.
 */
#include "app/editor/features/Gutter.h"

#include "app/editor/Colour.h"

#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QPalette>
#include <cmath>

namespace orvelin {

namespace {

struct TColumnRow {
    TGutter::TColumn column;
    int type;  // SC_MARGIN_*
    int width; // pixels; the number column's is worked out from the font
    int mask;  // markers shown
    QRgb back; // 0: the gutter colour (button face)
};

// qRgb sets full alpha, so even black would differ from the 0 that selects the gutter colour.
const TColumnRow kColumns[] = {
    {kMarks, TSci::SC_MARGIN_SYMBOL, 24, kBookmarkMask, 0},
    {kLineNumbers, TSci::SC_MARGIN_NUMBER, 0, 0, 0},
    {kChanges, TSci::SC_MARGIN_SYMBOL, 4, kChangeMarkMask, 0},
    {kSeparatorWhite, TSci::SC_MARGIN_COLOUR, 1, 0, qRgb(255, 255, 255)},
    {kSeparatorLine, TSci::SC_MARGIN_COLOUR, 1, 0, qRgb(128, 128, 128)},
    {kFold, TSci::SC_MARGIN_SYMBOL, 10, 0, 0},
};

} // namespace

TGutter::TGutter(QsciScintilla& editor) : TEditorFeature(editor) {}

void TGutter::OnUpdateUi(int updated) {
    if (updated & TSci::SC_UPDATE_CONTENT) UpdateNumberWidth();
}

void TGutter::OnStylesReset() {
    const QColor face = QApplication::palette().color(QPalette::Button);
    // The margins must exist before the loop sets them up, the last being number 5.
    Sci().Call(TSci::SCI_SETMARGINS, kColumnCount);
    for (const TColumnRow& row : kColumns) {
        const int n = row.column;
        Sci().Call(TSci::SCI_SETMARGINTYPEN, n, row.type);
        Sci().Call(TSci::SCI_SETMARGINMASKN, n, row.mask);
        Sci().Call(TSci::SCI_SETMARGINSENSITIVEN, n, 0L);
        Sci().Call(TSci::SCI_SETMARGINCURSORN, n, TSci::SC_CURSORARROW);
        if (row.type == TSci::SC_MARGIN_COLOUR)
            Sci().Call(TSci::SCI_SETMARGINBACKN, n, Bgr(row.back ? QColor(row.back) : face));
        // The number column's 0 is skipped here; UpdateNumberWidth gives it its width below.
        if (row.width) Sci().Call(TSci::SCI_SETMARGINWIDTHN, n, row.width);
    }
    // The number column's cells, and every symbol column, take the gutter colour; the digits
    // take the editor's text colour.
    Sci().Call(TSci::SCI_STYLESETBACK, TSci::STYLE_LINENUMBER, Bgr(face));
    Sci().Call(TSci::SCI_STYLESETFORE, TSci::STYLE_LINENUMBER,
               Bgr(QApplication::palette().color(QPalette::Text)));
    Sci().Call(TSci::SCI_STYLESETBOLD, TSci::STYLE_LINENUMBER, 0L);
    Sci().Call(TSci::SCI_STYLESETITALIC, TSci::STYLE_LINENUMBER, 0L);
    Sci().Call(TSci::SCI_SETMARGINLEFT, 0UL, 0L);

    Sci().Call(TSci::SCI_MARKERDEFINE, kModifiedMarker, TSci::SC_MARK_FULLRECT);
    Sci().Call(TSci::SCI_MARKERSETBACK, kModifiedMarker, Bgr(QColor(252, 233, 0)));
    Sci().Call(TSci::SCI_MARKERDEFINE, kSavedMarker, TSci::SC_MARK_FULLRECT);
    Sci().Call(TSci::SCI_MARKERSETBACK, kSavedMarker, Bgr(QColor(0, 128, 0)));
    for (int n = 0; n < kBookmarkCount; ++n) {
        Sci().Call(TSci::SCI_MARKERSETFORE, BookmarkMarker(n), Bgr(QColor(0, 0, 128)));
        Sci().Call(TSci::SCI_MARKERSETBACK, BookmarkMarker(n), Bgr(face));
    }
    // No count yields 0 digits, so the next call sets the width even if the line count is
    // unchanged; the font may have changed.
    digits_ = 0;
    UpdateNumberWidth();
}

double TGutter::CellWidth() const {
    // Measuring ten digits keeps the fraction of a pixel: 75 pixels give a cell of 7.5.
    const std::string sample(10, '9');
    return static_cast<double>(
               Sci().CallText(TSci::SCI_TEXTWIDTH, TSci::STYLE_LINENUMBER, sample.c_str())) /
           10.0;
}

void TGutter::UpdateNumberWidth() {
    const TSciLine lines = Sci().LineCount();
    int digits = 1;
    // 1234 lines pass through 1234, 123 and 12, giving 4 digits; fewer than 10 lines still get
    // room for two.
    for (TSciLine n = lines; n >= 10; n /= 10) ++digits;
    digits = std::max(2, digits);
    if (digits == digits_) return;
    digits_ = digits;
    // Rounded once for the whole number, then one pixel more: 3 digits of 7.5 make 22.5, rounded
    // to 23, so 24.
    const long width = std::lround(digits * CellWidth()) + 1;
    Sci().Call(TSci::SCI_SETMARGINWIDTHN, kLineNumbers, width);
}

int TGutter::ColumnWidth(TColumn column) const {
    return static_cast<int>(Sci().Call(TSci::SCI_GETMARGINWIDTHN, column));
}

} // namespace orvelin
