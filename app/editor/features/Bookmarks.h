// Bookmarks 0 to 9: each unset, or at a line and a column. The line is a Scintilla marker
// (BookmarkMarker(n)), so a bookmark moves with its line; the marks column shows its digit.
#pragma once

#include "app/editor/features/EditorFeature.h"
#include "app/editor/features/Markers.h"

#include <array>

namespace orvelin {

class TBookmarks : public TEditorFeature {
    Q_OBJECT
public:
    explicit TBookmarks(QsciScintilla& editor);

    // Places bookmark n at the caret's line and column, removing it from where it stood.
    void Set(int n);
    // Moves the caret to bookmark n; nothing when it is unset.
    void GoTo(int n);
    // The line of bookmark n, or -1 when it is unset.
    int LineOf(int n) const;

    // Every bookmark is unset (its marker went with the lines).
    void Reset() override;

private:
    struct TMark {
        int handle = -1;
        int column = 0;
    };
    std::array<TMark, kBookmarkCount> marks_;
};

} // namespace orvelin
