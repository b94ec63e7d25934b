// The left gutter: marks, line numbers, change bars, a separator and an (empty) fold column.
#pragma once

#include <QObject>

class QsciScintilla;

namespace orvelin {

class TGutter : public QObject {
    Q_OBJECT
public:
    // Margin numbers of the columns, left to right. The separator is two one-pixel margins: a
    // white strip and the grey line at its right.
    enum TColumn {
        kMarks,
        kLineNumbers,
        kChanges,
        kSeparatorWhite,
        kSeparatorLine,
        kFold,
        kColumnCount
    };

    explicit TGutter(QsciScintilla& editor);

    // Sets every column up again (after the highlighter reset the margin styles).
    void Apply();

    // Widens or narrows the number column when the number of digits of the line count changes.
    void UpdateNumberWidth();

    // The width of one character cell of the font the editor got.
    double CellWidth() const;

    int ColumnWidth(TColumn column) const;

private:
    QsciScintilla& editor_;
    int digits_ = 0;
};

} // namespace orvelin
