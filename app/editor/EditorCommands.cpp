#include "app/editor/EditorCommands.h"

#include "app/editor/CaretColumn.h"
#include "app/editor/CellCaret.h"
#include "app/editor/Scintilla.h"
#include "app/editor/TSynEdit.h"
#include "app/editor/TSynPHPSyn.h"
#include "app/editor/features/Bookmarks.h"
#include "app/editor/features/BracketHighlight.h"
#include "app/editor/features/SmartTab.h"

#include <algorithm>
#include <cstddef>
#include <iterator>

namespace orvelin {

namespace {

using enum TEditorCommand;

// Where the caret goes out of the character cell a command left it in, and whether the
// command keeps the column Up and Down go by.
enum class TCaretRule {
    Nearest,    // to the nearer cell boundary
    Backward,   // to the start of the cell (a step left)
    Forward,    // to its end (a step right)
    KeepColumn, // to the nearer boundary, the column as it was (a step up or down)
};

struct TCommandRow;
using TRun = void (*)(TSynEdit&, const TCommandRow&);
using TTarget = TSciPos (*)(TSynEdit&);

// One command: how it runs, and what the way it runs reads. A movement is the control's
// message, or, where the control has none, a target position at the caret's column; its
// rectangle form is the control's message for it, or the stream form's end made a corner.
struct TCommandRow {
    TEditorCommand command;
    TRun run;
    int message;          // the control's message (the stream form of a selecting movement)
    int rectangleMessage; // the control's rectangle form of a selecting movement, 0: none
    TTarget target;       // the end of a movement without a message
    int n;                // the bookmark, or how far an indent goes
    TCaretRule caret;
};

bool IsRectangular(TSynEdit& e) {
    return TScintilla(e).SelectionMode() == TSci::SC_SEL_RECTANGLE;
}

bool InVirtualSpace(TSynEdit& e) {
    const TScintilla sci(e);
    return sci.Call(TSci::SCI_GETSELECTIONNCARETVIRTUALSPACE,
                    sci.Call(TSci::SCI_GETMAINSELECTION)) > 0;
}

// A selection that is one position, not in virtual space and not a rectangle.
bool IsPlainCaret(TSynEdit& e) {
    return TScintilla(e).SelectionEmpty() && !InVirtualSpace(e) && !IsRectangular(e);
}

// Runs one of the control's messages. A word movement stops at the first end of a Thai word
// it passes: the control takes a whole Thai phrase for one word.
void RunMessage(TSynEdit& e, int message) {
    const TScintilla sci(e);
    const bool extend = message == TSci::SCI_WORDLEFTEXTEND || message == TSci::SCI_WORDRIGHTEXTEND;
    const bool byWord = extend || message == TSci::SCI_WORDLEFT || message == TSci::SCI_WORDRIGHT;
    const TSciPos from = sci.CurrentPos();
    sci.Call(static_cast<unsigned int>(message));
    if (!byWord) return;
    const TSciPos stop = ThaiWordStopBetween(e, from, sci.CurrentPos());
    if (stop < 0) return;
    if (extend)
        sci.SetCurrentPos(stop);
    else
        sci.SetEmptySelection(stop);
    sci.ChooseCaretX();
    sci.ScrollCaret();
}

// The first and the last line fully in view, and the caret's column on them.
TSciPos PageTop(TSynEdit& e) {
    const TScintilla sci(e);
    const TSciLine top = sci.Call(TSci::SCI_GETFIRSTVISIBLELINE);
    return PlaceAt(e, {static_cast<int>(top), CaretPlace(e).column}).position;
}
TSciPos PageBottom(TSynEdit& e) {
    const TScintilla sci(e);
    const TSciLine top = sci.Call(TSci::SCI_GETFIRSTVISIBLELINE);
    const TSciLine inView = std::max<TSciLine>(0, sci.Call(TSci::SCI_LINESONSCREEN) - 1);
    const TSciLine bottom = std::min(sci.LineCount() - 1, top + inView);
    return PlaceAt(e, {static_cast<int>(bottom), CaretPlace(e).column}).position;
}

// Gives the selection from `anchor` to `caret` the kind `mode`, without leaving the control in
// its "every movement extends" state that setting a selection mode brings.
void SetSelectionOfKind(TSynEdit& e, int mode, TSciPos anchor, TSciPos caret) {
    const TScintilla sci(e);
    sci.Call(TSci::SCI_SETSELECTIONMODE, mode);
    if (mode == TSci::SC_SEL_RECTANGLE) {
        sci.Call(TSci::SCI_SETRECTANGULARSELECTIONCARET, caret);
        sci.Call(TSci::SCI_SETRECTANGULARSELECTIONANCHOR, anchor);
    } else {
        sci.Call(TSci::SCI_SETANCHOR, anchor);
        sci.SetCurrentPos(caret);
    }
    sci.Call(TSci::SCI_CANCEL);
    sci.ScrollCaret();
}

TSciPos Anchor(TSynEdit& e) {
    const TScintilla sci(e);
    return IsRectangular(e) ? sci.Call(TSci::SCI_GETRECTANGULARSELECTIONANCHOR) : sci.Anchor();
}
TSciPos Caret(TSynEdit& e) {
    const TScintilla sci(e);
    return IsRectangular(e) ? sci.Call(TSci::SCI_GETRECTANGULARSELECTIONCARET) : sci.CurrentPos();
}

// --- How a row runs --------------------------------------------------------------------------

// The control's message, or to the target.
void Plain(TSynEdit& e, const TCommandRow& row) {
    if (row.message)
        RunMessage(e, row.message);
    else
        TScintilla(e).GoTo(row.target(e));
}

// A rectangle from the anchor to where the movement ends.
void Rectangular(TSynEdit& e, const TCommandRow& row) {
    if (row.rectangleMessage) {
        RunMessage(e, row.rectangleMessage);
        return;
    }
    const TSciPos anchor = Anchor(e);
    TSciPos to;
    if (row.message) {
        RunMessage(e, row.message);
        to = TScintilla(e).CurrentPos();
    } else {
        to = row.target(e);
    }
    SetSelectionOfKind(e, TSci::SC_SEL_RECTANGLE, anchor, to);
}

// Extends the selection as the selection mode says: a stream, a rectangle or whole lines.
void Selecting(TSynEdit& e, const TCommandRow& row) {
    const TSynEdit::TSelectionMode mode = e.SelectionMode();
    if (mode == TSynEdit::TSelectionMode::Column) return Rectangular(e, row);
    const TScintilla sci(e);
    if (row.message)
        RunMessage(e, row.message);
    else
        sci.SetCurrentPos(row.target(e));
    if (mode == TSynEdit::TSelectionMode::Line)
        SetSelectionOfKind(e, TSci::SC_SEL_LINES, Anchor(e), Caret(e));
    sci.ScrollCaret();
}

void Nothing(TSynEdit&, const TCommandRow&) {}

void SelectStream(TSynEdit& e, const TCommandRow&) {
    e.SetSelectionMode(TSynEdit::TSelectionMode::Normal);
    SetSelectionOfKind(e, TSci::SC_SEL_STREAM, Anchor(e), Caret(e));
}
void SelectRectangle(TSynEdit& e, const TCommandRow&) {
    e.SetSelectionMode(TSynEdit::TSelectionMode::Column);
    SetSelectionOfKind(e, TSci::SC_SEL_RECTANGLE, Anchor(e), Caret(e));
}
void SelectLines(TSynEdit& e, const TCommandRow&) {
    e.SetSelectionMode(TSynEdit::TSelectionMode::Line);
    SetSelectionOfKind(e, TSci::SC_SEL_LINES, Anchor(e), Caret(e));
}

void ToggleOverwrite(TSynEdit& e, const TCommandRow&) {
    e.SetOverwrite(!e.Overwrite());
}

// Breaks the line at the caret; the caret stays before the break.
void InsertLine(TSynEdit& e, const TCommandRow&) {
    const TScintilla sci(e);
    const TSciPos pos = sci.CurrentPos();
    sci.BeginUndoAction();
    if (!sci.SelectionEmpty()) sci.ReplaceSelection("");
    const TSciPos at = sci.CurrentPos();
    sci.InsertText(at, "\n");
    sci.GoTo(std::min(pos, at));
    sci.EndUndoAction();
}

// Delete: the whole cell right of the caret. A selection, a rectangle, virtual space and the
// line's break go as the control deletes them.
void DeleteCell(TSynEdit& e, const TCommandRow&) {
    const TScintilla sci(e);
    if (IsPlainCaret(e)) {
        const TSciPos pos = sci.CurrentPos();
        const TSciPos end = CellEndAfter(e, pos);
        if (end > sci.After(pos)) {
            sci.DeleteRange(pos, end - pos);
            sci.ChooseCaretX();
            return;
        }
    }
    sci.Call(TSci::SCI_CLEAR);
}

// Ctrl+T and Ctrl+Backspace: from the caret to where the control's word movement `move` would
// go, as the control's `del` deletes, but no further than the first Thai word end on the way.
void DeleteByWord(TSynEdit& e, unsigned int del, unsigned int move) {
    const TScintilla sci(e);
    if (!IsPlainCaret(e)) {
        sci.Call(del);
        return;
    }
    const TSciPos pos = sci.CurrentPos();
    sci.Call(move);
    TSciPos to = sci.CurrentPos();
    if (const TSciPos stop = ThaiWordStopBetween(e, pos, to); stop >= 0) to = stop;
    const TSciPos from = std::min(pos, to);
    if (to != pos) sci.DeleteRange(from, std::max(pos, to) - from);
    sci.SetEmptySelection(from);
    sci.ChooseCaretX();
    sci.ScrollCaret();
}
void DeleteWordRight(TSynEdit& e, const TCommandRow&) {
    DeleteByWord(e, TSci::SCI_DELWORDRIGHTEND, TSci::SCI_WORDRIGHTEND);
}
void DeleteWordLeft(TSynEdit& e, const TCommandRow&) {
    DeleteByWord(e, TSci::SCI_DELWORDLEFT, TSci::SCI_WORDLEFT);
}

void SmartTab(TSynEdit& e, const TCommandRow&) {
    RunSmartTab(e);
}

// Indents (n > 0) or unindents (n < 0) the selected lines, or the caret line, by n columns.
void BlockIndent(TSynEdit& e, const TCommandRow& row) {
    const TScintilla sci(e);
    const TSciPos selEnd = sci.Call(TSci::SCI_GETSELECTIONEND);
    const TSciLine first = sci.LineOf(sci.Call(TSci::SCI_GETSELECTIONSTART));
    TSciLine last = sci.LineOf(selEnd);
    // A selection that ends at the start of a line leaves that line alone.
    if (last > first && sci.LineStart(last) == selEnd) --last;
    sci.BeginUndoAction();
    for (TSciLine line = first; line <= last; ++line) {
        const std::intptr_t indent = sci.Call(TSci::SCI_GETLINEINDENTATION, line);
        const std::intptr_t wanted = std::max<std::intptr_t>(0, indent + row.n);
        if (wanted != indent) sci.Call(TSci::SCI_SETLINEINDENTATION, line, wanted);
    }
    sci.EndUndoAction();
}

void MatchBracket(TSynEdit& e, const TCommandRow&) {
    const TScintilla sci(e);
    const TSciPos partner = FindPartner(e, sci.CurrentPos(), TSynPHPSyn::kStringStyle);
    if (partner >= 0) sci.GoTo(partner);
}

void SetBookmark(TSynEdit& e, const TCommandRow& row) {
    e.Feature<TBookmarks>().Set(row.n);
}
void GoToBookmark(TSynEdit& e, const TCommandRow& row) {
    e.Feature<TBookmarks>().GoTo(row.n);
}

// --- The commands ----------------------------------------------------------------------------

constexpr TCaretRule kN = TCaretRule::Nearest;
constexpr TCaretRule kB = TCaretRule::Backward;
constexpr TCaretRule kF = TCaretRule::Forward;
constexpr TCaretRule kV = TCaretRule::KeepColumn;

// One row per command, in the order of TEditorCommand. Caret rules: kN the nearer boundary,
// kB back to the cell's start, kF on to its end, kV the nearer one with the column kept.
// clang-format off
constexpr TCommandRow kCommands[] = {
//   command               run              message                        rectangle form                   target      n   caret
    {ecLeft,               Plain,           TSci::SCI_CHARLEFT,            0,                               {},         0,  kB},
    {ecRight,              Plain,           TSci::SCI_CHARRIGHT,           0,                               {},         0,  kF},
    {ecUp,                 Plain,           TSci::SCI_LINEUP,              0,                               {},         0,  kV},
    {ecDown,               Plain,           TSci::SCI_LINEDOWN,            0,                               {},         0,  kV},
    {ecWordLeft,           Plain,           TSci::SCI_WORDLEFT,            0,                               {},         0,  kB},
    {ecWordRight,          Plain,           TSci::SCI_WORDRIGHT,           0,                               {},         0,  kF},
    {ecLineStart,          Plain,           TSci::SCI_HOME,                0,                               {},         0,  kN},
    {ecLineEnd,            Plain,           TSci::SCI_LINEEND,             0,                               {},         0,  kN},
    {ecPageUp,             Plain,           TSci::SCI_PAGEUP,              0,                               {},         0,  kV},
    {ecPageDown,           Plain,           TSci::SCI_PAGEDOWN,            0,                               {},         0,  kV},
    {ecPageTop,            Plain,           0,                             0,                               PageTop,    0,  kN},
    {ecPageBottom,         Plain,           0,                             0,                               PageBottom, 0,  kN},
    {ecEditorTop,          Plain,           TSci::SCI_DOCUMENTSTART,       0,                               {},         0,  kN},
    {ecEditorBottom,       Plain,           TSci::SCI_DOCUMENTEND,         0,                               {},         0,  kN},
    {ecScrollUp,           Plain,           TSci::SCI_LINESCROLLUP,        0,                               {},         0,  kN},
    {ecScrollDown,         Plain,           TSci::SCI_LINESCROLLDOWN,      0,                               {},         0,  kN},
    {ecSelLeft,            Selecting,       TSci::SCI_CHARLEFTEXTEND,      TSci::SCI_CHARLEFTRECTEXTEND,    {},         0,  kB},
    {ecSelRight,           Selecting,       TSci::SCI_CHARRIGHTEXTEND,     TSci::SCI_CHARRIGHTRECTEXTEND,   {},         0,  kF},
    {ecSelUp,              Selecting,       TSci::SCI_LINEUPEXTEND,        TSci::SCI_LINEUPRECTEXTEND,      {},         0,  kV},
    {ecSelDown,            Selecting,       TSci::SCI_LINEDOWNEXTEND,      TSci::SCI_LINEDOWNRECTEXTEND,    {},         0,  kV},
    {ecSelWordLeft,        Selecting,       TSci::SCI_WORDLEFTEXTEND,      0,                               {},         0,  kB},
    {ecSelWordRight,       Selecting,       TSci::SCI_WORDRIGHTEXTEND,     0,                               {},         0,  kF},
    {ecSelLineStart,       Selecting,       TSci::SCI_HOMEEXTEND,          TSci::SCI_HOMERECTEXTEND,        {},         0,  kN},
    {ecSelLineEnd,         Selecting,       TSci::SCI_LINEENDEXTEND,       TSci::SCI_LINEENDRECTEXTEND,     {},         0,  kN},
    {ecSelPageUp,          Selecting,       TSci::SCI_PAGEUPEXTEND,        TSci::SCI_PAGEUPRECTEXTEND,      {},         0,  kV},
    {ecSelPageDown,        Selecting,       TSci::SCI_PAGEDOWNEXTEND,      TSci::SCI_PAGEDOWNRECTEXTEND,    {},         0,  kV},
    {ecSelPageTop,         Selecting,       0,                             0,                               PageTop,    0,  kN},
    {ecSelPageBottom,      Selecting,       0,                             0,                               PageBottom, 0,  kN},
    {ecSelEditorTop,       Selecting,       TSci::SCI_DOCUMENTSTARTEXTEND, 0,                               {},         0,  kN},
    {ecSelEditorBottom,    Selecting,       TSci::SCI_DOCUMENTENDEXTEND,   0,                               {},         0,  kN},
    {ecSelectAll,          Plain,           TSci::SCI_SELECTALL,           0,                               {},         0,  kN},
    {ecColSelUp,           Rectangular,     TSci::SCI_LINEUPEXTEND,        TSci::SCI_LINEUPRECTEXTEND,      {},         0,  kV},
    {ecColSelDown,         Rectangular,     TSci::SCI_LINEDOWNEXTEND,      TSci::SCI_LINEDOWNRECTEXTEND,    {},         0,  kV},
    {ecColSelLeft,         Rectangular,     TSci::SCI_CHARLEFTEXTEND,      TSci::SCI_CHARLEFTRECTEXTEND,    {},         0,  kB},
    {ecColSelRight,        Rectangular,     TSci::SCI_CHARRIGHTEXTEND,     TSci::SCI_CHARRIGHTRECTEXTEND,   {},         0,  kF},
    {ecColSelPageUp,       Rectangular,     TSci::SCI_PAGEUPEXTEND,        TSci::SCI_PAGEUPRECTEXTEND,      {},         0,  kV},
    {ecColSelPageDown,     Rectangular,     TSci::SCI_PAGEDOWNEXTEND,      TSci::SCI_PAGEDOWNRECTEXTEND,    {},         0,  kV},
    {ecColSelPageTop,      Rectangular,     0,                             0,                               PageTop,    0,  kN},
    {ecColSelPageBottom,   Rectangular,     0,                             0,                               PageBottom, 0,  kN},
    {ecColSelLineStart,    Rectangular,     TSci::SCI_HOMEEXTEND,          TSci::SCI_HOMERECTEXTEND,        {},         0,  kN},
    {ecColSelLineEnd,      Rectangular,     TSci::SCI_LINEENDEXTEND,       TSci::SCI_LINEENDRECTEXTEND,     {},         0,  kN},
    {ecColSelEditorTop,    Rectangular,     TSci::SCI_DOCUMENTSTARTEXTEND, 0,                               {},         0,  kN},
    {ecColSelEditorBottom, Rectangular,     TSci::SCI_DOCUMENTENDEXTEND,   0,                               {},         0,  kN},
    {ecNormalSelect,       SelectStream,    0,                             0,                               {},         0,  kN},
    {ecColumnSelect,       SelectRectangle, 0,                             0,                               {},         0,  kN},
    {ecLineSelect,         SelectLines,     0,                             0,                               {},         0,  kN},
    {ecToggleMode,         ToggleOverwrite, 0,                             0,                               {},         0,  kN},
    {ecDeleteChar,         DeleteCell,      0,                             0,                               {},         0,  kN},
    {ecDeleteLastChar,     Plain,           TSci::SCI_DELETEBACK,          0,                               {},         0,  kN},
    {ecDeleteWord,         DeleteWordRight, 0,                             0,                               {},         0,  kN},
    {ecDeleteLastWord,     DeleteWordLeft,  0,                             0,                               {},         0,  kN},
    {ecDeleteLine,         Plain,           TSci::SCI_LINEDELETE,          0,                               {},         0,  kN},
    {ecDeleteEOL,          Plain,           TSci::SCI_DELLINERIGHT,        0,                               {},         0,  kN},
    {ecLineBreak,          Plain,           TSci::SCI_NEWLINE,             0,                               {},         0,  kN},
    {ecInsertLine,         InsertLine,      0,                             0,                               {},         0,  kN},
    {ecTab,                SmartTab,        0,                             0,                               {},         0,  kN},
    {ecShiftTab,           Nothing,         0,                             0,                               {},         0,  kN}, // no Tab indent
    {ecBlockIndent,        BlockIndent,     0,                             0,                               {},         2,  kN},
    {ecBlockUnindent,      BlockIndent,     0,                             0,                               {},         -2, kN},
    {ecCopy,               Plain,           TSci::SCI_COPY,                0,                               {},         0,  kN},
    {ecCut,                Plain,           TSci::SCI_CUT,                 0,                               {},         0,  kN},
    {ecPaste,              Plain,           TSci::SCI_PASTE,               0,                               {},         0,  kN},
    {ecUndo,               Plain,           TSci::SCI_UNDO,                0,                               {},         0,  kN},
    {ecRedo,               Plain,           TSci::SCI_REDO,                0,                               {},         0,  kN},
    {ecSetMarker0,         SetBookmark,     0,                             0,                               {},         0,  kN},
    {ecSetMarker1,         SetBookmark,     0,                             0,                               {},         1,  kN},
    {ecSetMarker2,         SetBookmark,     0,                             0,                               {},         2,  kN},
    {ecSetMarker3,         SetBookmark,     0,                             0,                               {},         3,  kN},
    {ecSetMarker4,         SetBookmark,     0,                             0,                               {},         4,  kN},
    {ecSetMarker5,         SetBookmark,     0,                             0,                               {},         5,  kN},
    {ecSetMarker6,         SetBookmark,     0,                             0,                               {},         6,  kN},
    {ecSetMarker7,         SetBookmark,     0,                             0,                               {},         7,  kN},
    {ecSetMarker8,         SetBookmark,     0,                             0,                               {},         8,  kN},
    {ecSetMarker9,         SetBookmark,     0,                             0,                               {},         9,  kN},
    {ecGotoMarker0,        GoToBookmark,    0,                             0,                               {},         0,  kN},
    {ecGotoMarker1,        GoToBookmark,    0,                             0,                               {},         1,  kN},
    {ecGotoMarker2,        GoToBookmark,    0,                             0,                               {},         2,  kN},
    {ecGotoMarker3,        GoToBookmark,    0,                             0,                               {},         3,  kN},
    {ecGotoMarker4,        GoToBookmark,    0,                             0,                               {},         4,  kN},
    {ecGotoMarker5,        GoToBookmark,    0,                             0,                               {},         5,  kN},
    {ecGotoMarker6,        GoToBookmark,    0,                             0,                               {},         6,  kN},
    {ecGotoMarker7,        GoToBookmark,    0,                             0,                               {},         7,  kN},
    {ecGotoMarker8,        GoToBookmark,    0,                             0,                               {},         8,  kN},
    {ecGotoMarker9,        GoToBookmark,    0,                             0,                               {},         9,  kN},
    // There are no folds, and the word markup has no colours.
    {EcFoldLevel0,         Nothing,         0,                             0,                               {},         0,  kN},
    {EcFoldLevel1,         Nothing,         0,                             0,                               {},         0,  kN},
    {EcFoldLevel2,         Nothing,         0,                             0,                               {},         0,  kN},
    {EcFoldLevel3,         Nothing,         0,                             0,                               {},         0,  kN},
    {EcFoldLevel4,         Nothing,         0,                             0,                               {},         0,  kN},
    {EcFoldLevel5,         Nothing,         0,                             0,                               {},         0,  kN},
    {EcFoldLevel6,         Nothing,         0,                             0,                               {},         0,  kN},
    {EcFoldLevel7,         Nothing,         0,                             0,                               {},         0,  kN},
    {EcFoldLevel8,         Nothing,         0,                             0,                               {},         0,  kN},
    {EcFoldLevel9,         Nothing,         0,                             0,                               {},         0,  kN},
    {EcFoldCurrent,        Nothing,         0,                             0,                               {},         0,  kN},
    {EcUnFoldCurrent,      Nothing,         0,                             0,                               {},         0,  kN},
    {EcToggleMarkupWord,   Nothing,         0,                             0,                               {},         0,  kN},
    {ecMatchBracket,       MatchBracket,    0,                             0,                               {},         0,  kN},
};
// clang-format on

// Every command has its row, at its place: the row of a command is found by its number.
constexpr bool InCommandOrder() {
    for (std::size_t i = 0; i < std::size(kCommands); ++i)
        if (static_cast<std::size_t>(kCommands[i].command) != i) return false;
    return std::size(kCommands) == static_cast<std::size_t>(ecMatchBracket) + 1;
}
static_assert(InCommandOrder(), "kCommands holds one row per command, in TEditorCommand's order");

} // namespace

void RunCommand(TSynEdit& e, TEditorCommand c) {
    const TCommandRow& row = kCommands[static_cast<std::size_t>(c)];
    row.run(e, row);
    const TSnap snap = row.caret == TCaretRule::Backward  ? TSnap::Backward
                       : row.caret == TCaretRule::Forward ? TSnap::Forward
                                                          : TSnap::Nearest;
    // The column Up and Down keep is where a sideways step ended, out of its cell; a step up or
    // down keeps the one it had.
    if (KeepSelectionOnCells(e, snap) && row.caret != TCaretRule::KeepColumn)
        TScintilla(e).ChooseCaretX();
}

} // namespace orvelin
