#include "app/editor/features/Gutter.h"

#include "app/editor/features/Bookmarks.h"
#include "app/editor/features/ChangeMarks.h"

#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QPalette>
#include <cmath>

namespace orvelin {

using B = QsciScintillaBase;

namespace {

long Bgr(const QColor& c) {
    return c.red() | (c.green() << 8) | (c.blue() << 16);
}

struct TColumnRow {
    TGutter::TColumn Column;
    int Type;  // SC_MARGIN_*
    int Width; // pixels; the number column's is worked out from the font
    int Mask;  // markers shown
    QRgb Back; // 0: the gutter colour (button face)
};

const TColumnRow kColumns[] = {
    {TGutter::kMarks, B::SC_MARGIN_SYMBOL, 24, TBookmarks::kMarkerMask, 0},
    {TGutter::kLineNumbers, B::SC_MARGIN_NUMBER, 0, 0, 0},
    {TGutter::kChanges, B::SC_MARGIN_SYMBOL, 4,
     (1 << TChangeMarks::kModifiedMarker) | (1 << TChangeMarks::kSavedMarker), 0},
    {TGutter::kSeparatorWhite, B::SC_MARGIN_COLOUR, 1, 0, qRgb(255, 255, 255)},
    {TGutter::kSeparatorLine, B::SC_MARGIN_COLOUR, 1, 0, qRgb(128, 128, 128)},
    {TGutter::kFold, B::SC_MARGIN_SYMBOL, 10, 0, 0},
};

} // namespace

TGutter::TGutter(QsciScintilla& editor) : QObject(&editor), editor_(editor) {
    connect(&editor_, &QsciScintillaBase::SCN_UPDATEUI, this, [this](int updated) {
        if (updated & B::SC_UPDATE_CONTENT) UpdateNumberWidth();
    });
}

void TGutter::Apply() {
    const QColor face = QApplication::palette().color(QPalette::Button);
    editor_.SendScintilla(B::SCI_SETMARGINS, static_cast<unsigned long>(kColumnCount));
    for (const TColumnRow& row : kColumns) {
        const auto n = static_cast<unsigned long>(row.Column);
        editor_.SendScintilla(B::SCI_SETMARGINTYPEN, n, static_cast<long>(row.Type));
        editor_.SendScintilla(B::SCI_SETMARGINMASKN, n, static_cast<long>(row.Mask));
        editor_.SendScintilla(B::SCI_SETMARGINSENSITIVEN, n, 0L);
        editor_.SendScintilla(B::SCI_SETMARGINCURSORN, n, static_cast<long>(B::SC_CURSORARROW));
        if (row.Type == B::SC_MARGIN_COLOUR)
            editor_.SendScintilla(B::SCI_SETMARGINBACKN, n,
                                  Bgr(row.Back ? QColor(row.Back) : face));
        if (row.Width)
            editor_.SendScintilla(B::SCI_SETMARGINWIDTHN, n, static_cast<long>(row.Width));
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

    editor_.SendScintilla(B::SCI_MARKERDEFINE, TChangeMarks::kModifiedMarker,
                          static_cast<long>(B::SC_MARK_FULLRECT));
    editor_.SendScintilla(B::SCI_MARKERSETBACK, TChangeMarks::kModifiedMarker,
                          Bgr(QColor(252, 233, 0)));
    editor_.SendScintilla(B::SCI_MARKERDEFINE, TChangeMarks::kSavedMarker,
                          static_cast<long>(B::SC_MARK_FULLRECT));
    editor_.SendScintilla(B::SCI_MARKERSETBACK, TChangeMarks::kSavedMarker, Bgr(QColor(0, 128, 0)));
    for (int n = 0; n < 10; ++n) {
        editor_.SendScintilla(B::SCI_MARKERSETFORE, TBookmarks::kFirstMarker + n,
                              Bgr(QColor(0, 0, 128)));
        editor_.SendScintilla(B::SCI_MARKERSETBACK, TBookmarks::kFirstMarker + n, Bgr(face));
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
