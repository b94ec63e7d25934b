// Bookmarks 0 to 9: each unset, or at a line and a column. The line is a Scintilla marker,
// so a bookmark moves with its line; the marks column shows its digit.
#pragma once

#include <array>

class QsciScintilla;

namespace orvelin {

class TBookmarks {
public:
    static constexpr int kFirstMarker = 3; // bookmark N is marker kFirstMarker + N
    static constexpr int kMarkerMask = 0x3FF << kFirstMarker;

    explicit TBookmarks(QsciScintilla& editor);

    // Places bookmark n at the caret's line and column, removing it from where it stood.
    void Set(int n);
    // Moves the caret to bookmark n; nothing when it is unset.
    void GoTo(int n);
    // The line of bookmark n, or -1 when it is unset.
    int LineOf(int n) const;

private:
    QsciScintilla& editor_;
    struct Mark {
        int handle = -1;
        int column = 0;
    };
    std::array<Mark, 10> marks_;
};

} // namespace orvelin
