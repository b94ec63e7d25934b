// The gutter's numbers, in one table: the marker number of each kind of line mark and the
// margin number of each gutter column. The features that set, find or draw marks and the gutter
// that lays out the columns take their numbers from here; no other file writes one.
#pragma once

namespace orvelin {

// Marker numbers. A line's markers are the bits of one number (SCI_MARKERGET).
enum TMarker : int {
    kModifiedMarker = 1,      // the line was edited
    kSavedMarker = 2,         // the edited line was saved since
    kFirstBookmarkMarker = 3, // bookmark N is marker kFirstBookmarkMarker + N
};

constexpr int kBookmarkCount = 10; // bookmarks 0 to 9

constexpr int MarkerBit(int marker) {
    return 1 << marker;
}
constexpr int BookmarkMarker(int n) {
    return kFirstBookmarkMarker + n;
}

// The markers of the change bars and of the bookmarks, each shown in a column of its own.
constexpr int kChangeMarkMask = MarkerBit(kModifiedMarker) | MarkerBit(kSavedMarker);
constexpr int kBookmarkMask = ((1 << kBookmarkCount) - 1) << kFirstBookmarkMarker;

// Margin numbers of the gutter's columns, left to right. The separator is two one-pixel
// margins: a white strip and the grey line at its right.
enum TGutterColumn : int {
    kMarks,
    kLineNumbers,
    kChanges,
    kSeparatorWhite,
    kSeparatorLine,
    kFold,
    kColumnCount
};

} // namespace orvelin
