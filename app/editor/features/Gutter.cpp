#include "app/editor/features/Gutter.h"

#include "app/editor/Colour.h"

#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QPalette>
#include <cmath>

namespace orvelin {

using B = QsciScintillaBase;

namespace {

struct TColumnRow {
    TGutter::TColumn column;
    int type;  // SC_MARGIN_*
    int width; // pixels; the number column's is worked out from the font
    int mask;  // markers shown
    QRgb back; // 0: the gutter colour (button face)
};

const TColumnRow kColumns[] = {
    {kMarks, B::SC_MARGIN_SYMBOL, 24, kBookmarkMask, 0},
    {kLineNumbers, B::SC_MARGIN_NUMBER, 0, 0, 0},
    {kChanges, B::SC_MARGIN_SYMBOL, 4, kChangeMarkMask, 0},
    {kSeparatorWhite, B::SC_MARGIN_COLOUR, 1, 0, qRgb(255, 255, 255)},
    {kSeparatorLine, B::SC_MARGIN_COLOUR, 1, 0, qRgb(128, 128, 128)},
    {kFold, B::SC_MARGIN_SYMBOL, 10, 0, 0},
};

} // namespace

TGutter::TGutter(QsciScintilla& editor) : TEditorFeature(editor) {}

void TGutter::OnUpdateUi(int updated) {
    if (updated & B::SC_UPDATE_CONTENT) UpdateNumberWidth();
}

void TGutter::Apply() {
    const QColor face = QApplication::palette().color(QPalette::Button);
    editor_.SendScintilla(B::SCI_SETMARGINS, static_cast<unsigned long>(kColumnCount));
    for (const TColumnRow& row : kColumns) {
        const auto n = static_cast<unsigned long>(row.column);
        editor_.SendScintilla(B::SCI_SETMARGINTYPEN, n, static_cast<long>(row.type));
        editor_.SendScintilla(B::SCI_SETMARGINMASKN, n, static_cast<long>(row.mask));
        editor_.SendScintilla(B::SCI_SETMARGINSENSITIVEN, n, 0L);
        editor_.SendScintilla(B::SCI_SETMARGINCURSORN, n, static_cast<long>(B::SC_CURSORARROW));
        if (row.type == B::SC_MARGIN_COLOUR)
            editor_.SendScintilla(B::SCI_SETMARGINBACKN, n,
                                  Bgr(row.back ? QColor(row.back) : face));
        if (row.width)
            editor_.SendScintilla(B::SCI_SETMARGINWIDTHN, n, static_cast<long>(row.width));
    }
    // The number column's cells, and every symbol column, take the gutter colour; the digits
    // take the editor's text colour.
    editor_.SendScintilla(B::SCI_STYLESETBACK, static_cast<unsigned long>(B::STYLE_LINENUMBER),
                          Bgr(face));
    editor_.SendScintilla(B::SCI_STYLESETFORE, static_cast<unsigned long>(B::STYLE_LINENUMBER),
                          Bgr(QApplication::palette().color(QPalette::Text)));
    editor_.SendScintilla(B::SCI_STYLESETBOLD, static_cast<unsigned long>(B::STYLE_LINENUMBER), 0L);
    editor_.SendScintilla(B::SCI_STYLESETITALIC, static_cast<unsigned long>(B::STYLE_LINENUMBER),
                          0L);
    editor_.SendScintilla(B::SCI_SETMARGINLEFT, 0UL, 0L);

    editor_.SendScintilla(B::SCI_MARKERDEFINE, kModifiedMarker,
                          static_cast<long>(B::SC_MARK_FULLRECT));
    editor_.SendScintilla(B::SCI_MARKERSETBACK, kModifiedMarker, Bgr(QColor(252, 233, 0)));
    editor_.SendScintilla(B::SCI_MARKERDEFINE, kSavedMarker,
                          static_cast<long>(B::SC_MARK_FULLRECT));
    editor_.SendScintilla(B::SCI_MARKERSETBACK, kSavedMarker, Bgr(QColor(0, 128, 0)));
    for (int n = 0; n < kBookmarkCount; ++n) {
        editor_.SendScintilla(B::SCI_MARKERSETFORE, BookmarkMarker(n), Bgr(QColor(0, 0, 128)));
        editor_.SendScintilla(B::SCI_MARKERSETBACK, BookmarkMarker(n), Bgr(face));
    }
    digits_ = 0;
    UpdateNumberWidth();
}

double TGutter::CellWidth() const {
    const std::string sample(10, '9');
    return static_cast<double>(editor_.SendScintilla(
               B::SCI_TEXTWIDTH, static_cast<unsigned long>(B::STYLE_LINENUMBER), sample.c_str())) /
           10.0;
}

void TGutter::UpdateNumberWidth() {
    const long lines = editor_.SendScintilla(B::SCI_GETLINECOUNT);
    int digits = 1;
    for (long n = lines; n >= 10; n /= 10) ++digits;
    digits = std::max(2, digits);
    if (digits == digits_) return;
    digits_ = digits;
    const long width = std::lround(digits * CellWidth()) + 1;
    editor_.SendScintilla(B::SCI_SETMARGINWIDTHN, static_cast<unsigned long>(kLineNumbers), width);
}

int TGutter::ColumnWidth(TColumn column) const {
    return static_cast<int>(
        editor_.SendScintilla(B::SCI_GETMARGINWIDTHN, static_cast<unsigned long>(column)));
}

} // namespace orvelin
