#include "app/editor/EditorCommands.h"

#include "app/editor/CaretColumn.h"
#include "app/editor/CellCaret.h"
#include "app/editor/TSynEdit.h"
#include "app/editor/TSynPHPSyn.h"
#include "app/editor/features/Bookmarks.h"
#include "app/editor/features/BracketHighlight.h"
#include "app/editor/features/SmartTab.h"

#include <array>

namespace orvelin {

using B = QsciScintillaBase;
using enum TEditorCommand;

namespace {

// Commands that are one Scintilla command.
struct TDirect {
    TEditorCommand command;
    int message;
};
const TDirect kDirect[] = {
    {ecLeft, B::SCI_CHARLEFT},
    {ecRight, B::SCI_CHARRIGHT},
    {ecUp, B::SCI_LINEUP},
    {ecDown, B::SCI_LINEDOWN},
    {ecWordLeft, B::SCI_WORDLEFT},
    {ecWordRight, B::SCI_WORDRIGHT},
    {ecLineStart, B::SCI_HOME},
    {ecLineEnd, B::SCI_LINEEND},
    {ecPageUp, B::SCI_PAGEUP},
    {ecPageDown, B::SCI_PAGEDOWN},
    {ecEditorTop, B::SCI_DOCUMENTSTART},
    {ecEditorBottom, B::SCI_DOCUMENTEND},
    {ecScrollUp, B::SCI_LINESCROLLUP},
    {ecScrollDown, B::SCI_LINESCROLLDOWN},
    {ecSelectAll, B::SCI_SELECTALL},
    {ecDeleteLastChar, B::SCI_DELETEBACK},
    {ecDeleteLine, B::SCI_LINEDELETE},
    {ecDeleteEOL, B::SCI_DELLINERIGHT},
    {ecLineBreak, B::SCI_NEWLINE},
    {ecCopy, B::SCI_COPY},
    {ecCut, B::SCI_CUT},
    {ecPaste, B::SCI_PASTE},
    {ecUndo, B::SCI_UNDO},
    {ecRedo, B::SCI_REDO},
};

// Selection commands: the stream and the rectangle form of each movement. 0: none built in.
struct TSelecting {
    TEditorCommand stream;
    TEditorCommand column;
    int streamMessage;
    int columnMessage;
};
const TSelecting kSelecting[] = {
    {ecSelLeft, ecColSelLeft, B::SCI_CHARLEFTEXTEND, B::SCI_CHARLEFTRECTEXTEND},
    {ecSelRight, ecColSelRight, B::SCI_CHARRIGHTEXTEND, B::SCI_CHARRIGHTRECTEXTEND},
    {ecSelUp, ecColSelUp, B::SCI_LINEUPEXTEND, B::SCI_LINEUPRECTEXTEND},
    {ecSelDown, ecColSelDown, B::SCI_LINEDOWNEXTEND, B::SCI_LINEDOWNRECTEXTEND},
    {ecSelWordLeft, ecSelWordLeft, B::SCI_WORDLEFTEXTEND, 0}, // no column form in the key map
    {ecSelWordRight, ecSelWordRight, B::SCI_WORDRIGHTEXTEND, 0},
    {ecSelLineStart, ecColSelLineStart, B::SCI_HOMEEXTEND, B::SCI_HOMERECTEXTEND},
    {ecSelLineEnd, ecColSelLineEnd, B::SCI_LINEENDEXTEND, B::SCI_LINEENDRECTEXTEND},
    {ecSelPageUp, ecColSelPageUp, B::SCI_PAGEUPEXTEND, B::SCI_PAGEUPRECTEXTEND},
    {ecSelPageDown, ecColSelPageDown, B::SCI_PAGEDOWNEXTEND, B::SCI_PAGEDOWNRECTEXTEND},
    {ecSelPageTop, ecColSelPageTop, 0, 0},
    {ecSelPageBottom, ecColSelPageBottom, 0, 0},
    {ecSelEditorTop, ecColSelEditorTop, B::SCI_DOCUMENTSTARTEXTEND, 0},
    {ecSelEditorBottom, ecColSelEditorBottom, B::SCI_DOCUMENTENDEXTEND, 0},
};

long Send(TSynEdit& e, int message, unsigned long w = 0, long l = 0) {
    return e.SendScintilla(static_cast<unsigned int>(message), w, l);
}

bool IsRectangular(TSynEdit& e) {
    return Send(e, B::SCI_GETSELECTIONMODE) == B::SC_SEL_RECTANGLE;
}

bool InVirtualSpace(TSynEdit& e) {
    const long main = Send(e, B::SCI_GETMAINSELECTION);
    return Send(e, B::SCI_GETSELECTIONNCARETVIRTUALSPACE, static_cast<unsigned long>(main)) > 0;
}

// A selection that is one position, not in virtual space and not a rectangle.
bool IsPlainCaret(TSynEdit& e) {
    return Send(e, B::SCI_GETSELECTIONEMPTY) != 0 && !InVirtualSpace(e) && !IsRectangular(e);
}

// Runs one of the control's movements. A word movement stops at the first end of a Thai word
// it passes: the control takes a whole Thai phrase for one word.
void Move(TSynEdit& e, int message) {
    const bool extend = message == B::SCI_WORDLEFTEXTEND || message == B::SCI_WORDRIGHTEXTEND;
    const bool byWord = extend || message == B::SCI_WORDLEFT || message == B::SCI_WORDRIGHT;
    const long from = Send(e, B::SCI_GETCURRENTPOS);
    Send(e, message);
    if (!byWord) return;
    const long stop = ThaiWordStopBetween(e, from, Send(e, B::SCI_GETCURRENTPOS));
    if (stop < 0) return;
    Send(e, extend ? B::SCI_SETCURRENTPOS : B::SCI_SETEMPTYSELECTION,
         static_cast<unsigned long>(stop));
    Send(e, B::SCI_CHOOSECARETX);
    Send(e, B::SCI_SCROLLCARET);
}

// Delete: the whole cell right of the caret. A selection, a rectangle, virtual space and the
// line's break go as the control deletes them.
void DeleteCell(TSynEdit& e) {
    if (IsPlainCaret(e)) {
        const long pos = Send(e, B::SCI_GETCURRENTPOS);
        const long end = CellEndAfter(e, pos);
        if (end > Send(e, B::SCI_POSITIONAFTER, static_cast<unsigned long>(pos))) {
            Send(e, B::SCI_DELETERANGE, static_cast<unsigned long>(pos), end - pos);
            Send(e, B::SCI_CHOOSECARETX);
            return;
        }
    }
    Send(e, B::SCI_CLEAR);
}

// Ctrl+T and Ctrl+Backspace: from the caret to where the control's word movement `move` would
// go, as the control's `del` deletes, but no further than the first Thai word end on the way.
void DeleteByWord(TSynEdit& e, int del, int move) {
    if (!IsPlainCaret(e)) {
        Send(e, del);
        return;
    }
    const long pos = Send(e, B::SCI_GETCURRENTPOS);
    Send(e, move);
    long to = Send(e, B::SCI_GETCURRENTPOS);
    if (const long stop = ThaiWordStopBetween(e, pos, to); stop >= 0) to = stop;
    const long from = std::min(pos, to);
    if (to != pos)
        Send(e, B::SCI_DELETERANGE, static_cast<unsigned long>(from), std::max(pos, to) - from);
    Send(e, B::SCI_SETEMPTYSELECTION, static_cast<unsigned long>(from));
    Send(e, B::SCI_CHOOSECARETX);
    Send(e, B::SCI_SCROLLCARET);
}

// How a command's caret leaves the character cell it stopped in (by default, to the nearer
// boundary), and which commands move up or down and so keep the column they had.
struct TCellRule {
    TEditorCommand command;
    TSnap snap;
    bool vertical;
};
const TCellRule kCellRules[] = {
    {ecLeft, TSnap::Backward, false},
    {ecSelLeft, TSnap::Backward, false},
    {ecColSelLeft, TSnap::Backward, false},
    {ecWordLeft, TSnap::Backward, false},
    {ecSelWordLeft, TSnap::Backward, false},
    {ecRight, TSnap::Forward, false},
    {ecSelRight, TSnap::Forward, false},
    {ecColSelRight, TSnap::Forward, false},
    {ecWordRight, TSnap::Forward, false},
    {ecSelWordRight, TSnap::Forward, false},
    {ecUp, TSnap::Nearest, true},
    {ecDown, TSnap::Nearest, true},
    {ecPageUp, TSnap::Nearest, true},
    {ecPageDown, TSnap::Nearest, true},
    {ecSelUp, TSnap::Nearest, true},
    {ecSelDown, TSnap::Nearest, true},
    {ecSelPageUp, TSnap::Nearest, true},
    {ecSelPageDown, TSnap::Nearest, true},
    {ecColSelUp, TSnap::Nearest, true},
    {ecColSelDown, TSnap::Nearest, true},
    {ecColSelPageUp, TSnap::Nearest, true},
    {ecColSelPageDown, TSnap::Nearest, true},
};

TCellRule CellRuleOf(TEditorCommand c) {
    for (const TCellRule& rule : kCellRules)
        if (rule.command == c) return rule;
    return {c, TSnap::Nearest, false};
}

// The first and the last line fully in view.
long TopLine(TSynEdit& e) {
    return Send(e, B::SCI_GETFIRSTVISIBLELINE);
}
long BottomLine(TSynEdit& e) {
    const long last = Send(e, B::SCI_GETLINECOUNT) - 1;
    return std::min(last, TopLine(e) + std::max(0L, Send(e, B::SCI_LINESONSCREEN) - 1));
}

// Where a movement without its own Scintilla command ends, at the caret's column.
long TargetOf(TSynEdit& e, TEditorCommand c) {
    const TCaretPlace caret = CaretPlace(e);
    switch (c) {
    case ecPageTop:
    case ecSelPageTop:
    case ecColSelPageTop:
        return PlaceAt(e, {static_cast<int>(TopLine(e)), caret.column}).position;
    case ecPageBottom:
    case ecSelPageBottom:
    case ecColSelPageBottom:
        return PlaceAt(e, {static_cast<int>(BottomLine(e)), caret.column}).position;
    default:
        return Send(e, B::SCI_GETCURRENTPOS);
    }
}

// Gives the selection from `anchor` to `caret` the kind `mode`, without leaving the control in
// its "every movement extends" state that setting a selection mode brings.
void SetSelectionOfKind(TSynEdit& e, int mode, long anchor, long caret) {
    Send(e, B::SCI_SETSELECTIONMODE, static_cast<unsigned long>(mode));
    if (mode == B::SC_SEL_RECTANGLE) {
        Send(e, B::SCI_SETRECTANGULARSELECTIONCARET, static_cast<unsigned long>(caret));
        Send(e, B::SCI_SETRECTANGULARSELECTIONANCHOR, static_cast<unsigned long>(anchor));
    } else {
        Send(e, B::SCI_SETANCHOR, static_cast<unsigned long>(anchor));
        Send(e, B::SCI_SETCURRENTPOS, static_cast<unsigned long>(caret));
    }
    Send(e, B::SCI_CANCEL);
    Send(e, B::SCI_SCROLLCARET);
}

long Anchor(TSynEdit& e) {
    return IsRectangular(e) ? Send(e, B::SCI_GETRECTANGULARSELECTIONANCHOR)
                            : Send(e, B::SCI_GETANCHOR);
}
long Caret(TSynEdit& e) {
    return IsRectangular(e) ? Send(e, B::SCI_GETRECTANGULARSELECTIONCARET)
                            : Send(e, B::SCI_GETCURRENTPOS);
}

void Select(TSynEdit& e, const TSelecting& row, bool columnCommand) {
    const TSynEdit::TSelectionMode mode = e.SelectionMode();
    const TEditorCommand command = columnCommand ? row.column : row.stream;
    if (columnCommand || mode == TSynEdit::TSelectionMode::Column) {
        if (row.columnMessage) {
            Send(e, row.columnMessage);
            return;
        }
        // No rectangle form built in: move as the stream form would, then span the rectangle.
        const long anchor = Anchor(e);
        long target;
        if (row.streamMessage) {
            Move(e, row.streamMessage);
            target = Send(e, B::SCI_GETCURRENTPOS);
        } else {
            target = TargetOf(e, command);
        }
        SetSelectionOfKind(e, B::SC_SEL_RECTANGLE, anchor, target);
        return;
    }
    if (row.streamMessage)
        Move(e, row.streamMessage);
    else
        Send(e, B::SCI_SETCURRENTPOS, static_cast<unsigned long>(TargetOf(e, command)));
    if (mode == TSynEdit::TSelectionMode::Line)
        SetSelectionOfKind(e, B::SC_SEL_LINES, Anchor(e), Caret(e));
    Send(e, B::SCI_SCROLLCARET);
}

// Indents (by +2) or unindents (by -2) the selected lines, or the caret line.
void BlockIndent(TSynEdit& e, int by) {
    const long selStart = Send(e, B::SCI_GETSELECTIONSTART);
    const long selEnd = Send(e, B::SCI_GETSELECTIONEND);
    const long first = Send(e, B::SCI_LINEFROMPOSITION, static_cast<unsigned long>(selStart));
    long last = Send(e, B::SCI_LINEFROMPOSITION, static_cast<unsigned long>(selEnd));
    // A selection that ends at the start of a line leaves that line alone.
    if (last > first &&
        Send(e, B::SCI_POSITIONFROMLINE, static_cast<unsigned long>(last)) == selEnd)
        --last;
    Send(e, B::SCI_BEGINUNDOACTION);
    for (long line = first; line <= last; ++line) {
        const long indent = Send(e, B::SCI_GETLINEINDENTATION, static_cast<unsigned long>(line));
        const long wanted = std::max(0L, indent + by);
        if (wanted != indent)
            Send(e, B::SCI_SETLINEINDENTATION, static_cast<unsigned long>(line), wanted);
    }
    Send(e, B::SCI_ENDUNDOACTION);
}

void MatchBracket(TSynEdit& e) {
    const long partner = FindPartner(e, Send(e, B::SCI_GETCURRENTPOS), TSynPHPSyn::kStringStyle);
    if (partner >= 0) Send(e, B::SCI_GOTOPOS, static_cast<unsigned long>(partner));
}

void Run(TSynEdit& e, TEditorCommand c) {
    for (const TDirect& d : kDirect) {
        if (d.command == c) {
            Move(e, d.message);
            return;
        }
    }
    for (const TSelecting& row : kSelecting) {
        if (row.stream == c || row.column == c) {
            Select(e, row, row.column == c && row.column != row.stream);
            return;
        }
    }
    const int index = static_cast<int>(c);
    if (c >= ecSetMarker0 && c <= ecSetMarker9)
        return e.Bookmarks().Set(index - static_cast<int>(ecSetMarker0));
    if (c >= ecGotoMarker0 && c <= ecGotoMarker9)
        return e.Bookmarks().GoTo(index - static_cast<int>(ecGotoMarker0));
    switch (c) {
    case ecPageTop:
    case ecPageBottom:
        Send(e, B::SCI_GOTOPOS, static_cast<unsigned long>(TargetOf(e, c)));
        return;
    case ecNormalSelect:
        e.SetSelectionMode(TSynEdit::TSelectionMode::Normal);
        SetSelectionOfKind(e, B::SC_SEL_STREAM, Anchor(e), Caret(e));
        return;
    case ecColumnSelect:
        e.SetSelectionMode(TSynEdit::TSelectionMode::Column);
        SetSelectionOfKind(e, B::SC_SEL_RECTANGLE, Anchor(e), Caret(e));
        return;
    case ecLineSelect:
        e.SetSelectionMode(TSynEdit::TSelectionMode::Line);
        SetSelectionOfKind(e, B::SC_SEL_LINES, Anchor(e), Caret(e));
        return;
    case ecToggleMode:
        e.SetOverwrite(!e.Overwrite());
        return;
    case ecInsertLine: {
        // Break the line at the caret; the caret stays before the break.
        const long pos = Send(e, B::SCI_GETCURRENTPOS);
        Send(e, B::SCI_BEGINUNDOACTION);
        if (Send(e, B::SCI_GETSELECTIONEMPTY) == 0)
            Send(e, B::SCI_REPLACESEL, 0, reinterpret_cast<long>(""));
        const long at = Send(e, B::SCI_GETCURRENTPOS);
        Send(e, B::SCI_INSERTTEXT, static_cast<unsigned long>(at), reinterpret_cast<long>("\n"));
        Send(e, B::SCI_GOTOPOS, static_cast<unsigned long>(std::min(pos, at)));
        Send(e, B::SCI_ENDUNDOACTION);
        return;
    }
    case ecDeleteChar:
        DeleteCell(e);
        return;
    case ecDeleteWord:
        DeleteByWord(e, B::SCI_DELWORDRIGHTEND, B::SCI_WORDRIGHTEND);
        return;
    case ecDeleteLastWord:
        DeleteByWord(e, B::SCI_DELWORDLEFT, B::SCI_WORDLEFT);
        return;
    case ecTab:
        RunSmartTab(e);
        return;
    case ecBlockIndent:
        BlockIndent(e, 2);
        return;
    case ecBlockUnindent:
        BlockIndent(e, -2);
        return;
    case ecMatchBracket:
        MatchBracket(e);
        return;
    default:
        // ecShiftTab (no Tab indent), the fold commands (no folds) and the word markup (no
        // colours) change nothing.
        return;
    }
}

} // namespace

void RunCommand(TSynEdit& e, TEditorCommand c) {
    Run(e, c);
    // The column Up and Down keep is where a sideways step ended, out of its cell; a step up or
    // down keeps the one it had.
    const TCellRule rule = CellRuleOf(c);
    if (KeepSelectionOnCells(e, rule.snap) && !rule.vertical) Send(e, B::SCI_CHOOSECARETX);
}

} // namespace orvelin
