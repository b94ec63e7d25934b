/*
 * Each bookmark pairs a marker handle, which follows its line through edits, with a column stored
 * here, which edits leave unchanged. Set writes both and GoTo reads them back.
 */
#include "app/editor/features/Bookmarks.h"

#include "app/editor/CaretColumn.h"

#include <Qsci/qsciscintilla.h>

namespace orvelin {

TBookmarks::TBookmarks(QsciScintilla& editor) : TEditorFeature(editor) {
    for (int n = 0; n < kBookmarkCount; ++n) {
        Sci().Call(TSci::SCI_MARKERDEFINE, BookmarkMarker(n), TSci::SC_MARK_CHARACTER + '0' + n);
    }
}

void TBookmarks::Set(int n) {
    TMark& mark = marks_[static_cast<std::size_t>(n)];
    // Without this, the old line would keep its digit as well.
    if (mark.handle >= 0) Sci().Call(TSci::SCI_MARKERDELETEHANDLE, mark.handle);
    const TCaretPlace caret = CaretPlace(editor_);
    mark.handle = static_cast<int>(Sci().Call(TSci::SCI_MARKERADD, caret.line, BookmarkMarker(n)));
    mark.column = caret.column;
}

int TBookmarks::LineOf(int n) const {
    const TMark& mark = marks_[static_cast<std::size_t>(n)];
    if (mark.handle < 0) return -1;
    // The control answers -1 for a handle it no longer knows, which GoTo treats as unset.
    return static_cast<int>(Sci().Call(TSci::SCI_MARKERLINEFROMHANDLE, mark.handle));
}

void TBookmarks::GoTo(int n) {
    const int line = LineOf(n);
    if (line < 0) return;
    PlaceCaret(editor_, {line, marks_[static_cast<std::size_t>(n)].column});
}

void TBookmarks::Reset() {
    marks_ = {};
}

} // namespace orvelin
