// The left gutter: marks, line numbers, change bars, a separator and an (empty) fold column.
// The columns and the markers they show are numbered in Markers.h.
#pragma once

#include "app/editor/features/EditorFeature.h"
#include "app/editor/features/Markers.h"

namespace orvelin {

class TGutter : public TEditorFeature {
    Q_OBJECT
public:
    using TColumn = TGutterColumn;
    using enum TGutterColumn;

    explicit TGutter(QsciScintilla& editor);

    // Sets every column up again (after the highlighter reset the margin styles).
    void OnStylesReset() override;

    // Widens or narrows the number column when the number of digits of the line count changes.
    void UpdateNumberWidth();

    // The width of one character cell of the font the editor got.
    double CellWidth() const;

    int ColumnWidth(TColumn column) const;

    void OnUpdateUi(int updated) override;

private:
    int digits_ = 0;
};

} // namespace orvelin
