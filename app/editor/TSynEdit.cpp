#include "app/editor/TSynEdit.h"

#include "app/editor/CaretColumn.h"
#include "app/editor/CellCaret.h"
#include "app/editor/Colour.h"
#include "app/editor/EditorAccessibility.h"
#include "app/editor/EditorCommands.h"
#include "app/editor/EditorFont.h"
#include "app/editor/KeyMap.h"
#include "app/editor/Scintilla.h"
#include "app/editor/TSynPHPSyn.h"
#include "app/editor/TextCells.h"
#include "app/editor/features/Bookmarks.h"
#include "app/editor/features/BracketHighlight.h"
#include "app/editor/features/CaretLimits.h"
#include "app/editor/features/ChangeMarks.h"
#include "app/editor/features/EditorFeature.h"
#include "app/editor/features/Gutter.h"
#include "app/editor/features/Markers.h"
#include "app/editor/features/MouseActions.h"
#include "app/editor/features/TrailingSpaces.h"

#include <Qsci/qscicommandset.h>

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QKeyEvent>
#include <QScreen>
#include <QTimer>

#include <utility>

namespace orvelin {

namespace {

constexpr int kFontPixels = 13;
constexpr int kRightEdge = 80;

// The editor's face (EditorFont.h: "Courier" on Linux) at 13 pixels, as a point size the control
// understands; where the face resolves to a proportional font, the system's fixed-pitch face.
QFont ResolveFont(const QWidget& widget) {
    QFont font(EditorFontFamily());
    font.setStyleHint(QFont::TypeWriter);
    font.setPixelSize(kFontPixels);
    QFontInfo info(font);
    QString family = info.family();
    if (!info.fixedPitch())
        family = QFontInfo(QFontDatabase::systemFont(QFontDatabase::FixedFont)).family();
    QFont resolved(family);
    const double dpi = widget.logicalDpiY() > 0 ? widget.logicalDpiY() : 96.0;
    resolved.setPointSizeF(kFontPixels * 72.0 / dpi);
    return resolved;
}

} // namespace

template <typename T, typename... TArgs> T* TSynEdit::Attach(TArgs&&... args) {
    T* feature = new T(*this, std::forward<TArgs>(args)...);
    features_.push_back(feature);
    return feature;
}

TSynEdit::TSynEdit(QWidget* parent) : QsciScintilla(parent) {
    MakeEditorAccessible(*this);
    setUtf8(true);
    font_ = ResolveFont(*this);
    highlighter_ = new TSynPHPSyn(font_, this);
    // The features, one line each, in the order they are told of edits and view updates.
    Attach<TChangeMarks>();
    Attach<TBookmarks>();
    Attach<TGutter>();
    Attach<TTrailingSpaces>();
    Attach<TMouseActions>();
    Attach<TBracketHighlight>();
    Attach<TCaretLimits>();
    ApplySettings();
    modified_ =
        connect(this, &QsciScintillaBase::SCN_MODIFIED, this,
                [this](int position, int type, const char* text, int length, int linesAdded, int,
                       int, int, int, int) {
                    const TModification modification{position, type, text, length, linesAdded};
                    for (TEditorFeature* feature : features_)
                        if (type & feature->ModEventMask()) feature->OnModified(modification);
                    if (type & SC_MOD_BEFOREINSERT) noLines_ = false;
                });
    updateUi_ = connect(this, &QsciScintillaBase::SCN_UPDATEUI, this, [this](int updated) {
        for (TEditorFeature* feature : features_) feature->OnUpdateUi(updated);
    });
}

TSynEdit::~TSynEdit() {
    // The list goes before the control does (the features, children of the widget, go last of
    // all): from here on the control's notifications are handed on to no one.
    disconnect(modified_);
    disconnect(updateUi_);
}

int TSynEdit::ModEventMask() const {
    // The editor's own: the first insertion ends the "no lines" state, and the accessibility
    // events (MakeEditorAccessible) read the offsets of insertions and deletions before them.
    int mask = SC_MOD_BEFOREINSERT | SC_MOD_BEFOREDELETE;
    for (const TEditorFeature* feature : features_) mask |= feature->ModEventMask();
    return mask;
}

void TSynEdit::ApplySettings() {
    Sci().Call(SCI_SETEOLMODE, SC_EOL_LF);
    // The control's accessibility code is costly on the notifications of inserted and deleted
    // text (see TEditorFeature::ModEventMask()): only what the features need is asked for.
    Sci().Call(SCI_SETMODEVENTMASK, ModEventMask());

    // Only the key map binds keys: none of the control's own bindings stay.
    standardCommands()->clearKeys();
    standardCommands()->clearAlternateKeys();
    Sci().Call(SCI_CLEARALLCMDKEYS);

    setFrameStyle(QFrame::StyledPanel | QFrame::Plain);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    viewport()->setAcceptDrops(false); // no dropped files, no dragged text

    // Editing: auto indent, tabs become spaces, no visible blanks, virtual space up to
    // column 1024, no scrolling past the last line.
    setAutoIndent(true);
    Sci().Call(SCI_SETTABWIDTH, kTabWidth);
    Sci().Call(SCI_SETUSETABS, 0);
    Sci().Call(SCI_SETINDENT, 2);
    Sci().Call(SCI_SETVIEWWS, SCWS_INVISIBLE);
    Sci().Call(SCI_SETVIRTUALSPACEOPTIONS, SCVS_USERACCESSIBLE | SCVS_RECTANGULARSELECTION);
    Sci().Call(SCI_SETENDATLASTLINE, 1);
    Sci().Call(SCI_SETMULTIPLESELECTION, 0);
    Sci().Call(SCI_SETEDGEMODE, EDGE_LINE);
    Sci().Call(SCI_SETEDGECOLUMN, kRightEdge);
    Sci().Call(SCI_SETEDGECOLOUR, Bgr(QColor(192, 192, 192)));
    Sci().Call(SCI_SETCARETLINEVISIBLE, 0);
    Sci().Call(SCI_SETCARETSTYLE, CARETSTYLE_LINE);
    Sci().Call(SCI_SETSCROLLWIDTHTRACKING, 0);

    // The highlighter sets every token style; then the editor's own styles and the features'
    // again, which setting a highlighter resets.
    setLexer(highlighter_);
    ApplyStyles();
    for (TEditorFeature* feature : features_) feature->OnStylesReset();
    Sci().Call(SCI_SETSCROLLWIDTH, std::lround(kMaxColumn * Feature<TGutter>().CellWidth()));
}

void TSynEdit::ApplyStyles() {
    const QByteArray family = font_.family().toUtf8();
    const long size = std::lround(font_.pointSizeF() * 100);
    for (int style : {static_cast<int>(STYLE_DEFAULT), static_cast<int>(STYLE_LINENUMBER),
                      static_cast<int>(STYLE_BRACELIGHT), static_cast<int>(STYLE_BRACEBAD)}) {
        Sci().CallText(SCI_STYLESETFONT, style, family.constData());
        Sci().Call(SCI_STYLESETSIZEFRACTIONAL, style, size);
    }
    // Selected text in the system's selection colours, over the token colours.
    const QPalette pal = QApplication::palette();
    Sci().Call(SCI_SETSELFORE, 1, Bgr(pal.color(QPalette::HighlightedText)));
    Sci().Call(SCI_SETSELBACK, 1, Bgr(pal.color(QPalette::Highlight)));
}

bool TSynEdit::Overwrite() const {
    return Sci().Call(SCI_GETOVERTYPE) != 0;
}

void TSynEdit::SetOverwrite(bool overwrite) {
    Sci().Call(SCI_SETOVERTYPE, overwrite);
    Sci().Call(SCI_SETCARETSTYLE, overwrite ? CARETSTYLE_BLOCK : CARETSTYLE_LINE);
}

void TSynEdit::keyPressEvent(QKeyEvent* event) {
    if (const std::optional<TEditorCommand> command = CommandFor(*event)) {
        RunCommand(*this, *command);
        event->accept();
        return;
    }
    // A key that is not in the map types its character, and nothing else does: Ctrl, Alt and
    // Meta combinations that are not bound type nothing.
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
        event->ignore();
        return;
    }
    const QString text = event->text();
    int nonAscii = 0;
    for (const QChar ch : text) nonAscii += ch.unicode() >= 0x80;
    if (nonAscii < 2) {
        TypeOneCharacter(event);
        KeepSelectionOnCells(*this, TSnap::Nearest);
        return;
    }
    // The control fails on one key event carrying several non-ASCII characters: type them one
    // code point at a time.
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype n = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        QKeyEvent one(event->type(), 0, event->modifiers(), text.mid(i, n));
        QsciScintilla::keyPressEvent(&one);
        i += n;
    }
    KeepSelectionOnCells(*this, TSnap::Nearest);
    event->accept();
}

void TSynEdit::TypeOneCharacter(QKeyEvent* event) {
    const QString text = event->text();
    const bool oneCharacter = text.size() == 1 || (text.size() == 2 && text[0].isHighSurrogate());
    if (!Overwrite() || !oneCharacter || !Sci().SelectionEmpty()) {
        QsciScintilla::keyPressEvent(event);
        return;
    }
    // Overwriting goes by cells too: a vowel or tone mark joins the cell left of the caret and
    // replaces nothing; any other character replaces the whole cell right of it.
    if (IsCombiningMark(text.toUcs4().front())) {
        Sci().Call(SCI_SETOVERTYPE, 0);
        QsciScintilla::keyPressEvent(event);
        Sci().Call(SCI_SETOVERTYPE, 1);
        return;
    }
    const TSciPos pos = Sci().CurrentPos();
    const TSciPos after = Sci().After(pos);
    const TSciPos cellEnd = CellEndAfter(*this, pos);
    if (cellEnd <= after) {
        QsciScintilla::keyPressEvent(event);
        return;
    }
    Sci().BeginUndoAction();
    Sci().DeleteRange(after, cellEnd - after);
    QsciScintilla::keyPressEvent(event);
    Sci().EndUndoAction();
}

void TSynEdit::inputMethodEvent(QInputMethodEvent* event) {
    QsciScintilla::inputMethodEvent(event);
    KeepSelectionOnCells(*this, TSnap::Nearest);
}

bool TSynEdit::focusNextPrevChild(bool /*next*/) {
    return false;
} // Tab belongs to the editor

template <typename F> void TSynEdit::Silently(F&& change) {
    const std::intptr_t mask = Sci().Call(SCI_GETMODEVENTMASK);
    Sci().Call(SCI_SETMODEVENTMASK, 0);
    Sci().Call(SCI_SETUNDOCOLLECTION, 0);
    change();
    Sci().Call(SCI_SETUNDOCOLLECTION, 1);
    Sci().Call(SCI_EMPTYUNDOBUFFER);
    Sci().Call(SCI_SETMODEVENTMASK, mask);
}

void TSynEdit::ClearAll() {
    Silently([this] { Sci().Call(SCI_CLEARALL); });
    Sci().Call(SCI_MARKERDELETEALL, -1);
    for (TEditorFeature* feature : features_) feature->Reset();
    noLines_ = true;
    Sci().Call(SCI_SETXOFFSET, 0);
    setFirstVisibleLine(0);
}

namespace {
// Room for edits made along with a big text.
constexpr std::size_t kRoomAfterABigText = std::size_t{1} << 20;
} // namespace

void TSynEdit::ReserveBytes(std::size_t bytes) {
    // The control's buffers grow by what is added and a little room, so a big text would leave
    // hardly any: the first few keystrokes after it would move the whole text (and its styles)
    // to bigger buffers. Room for a megabyte of edits is made along with the text. The control
    // only ever grows its buffers here.
    const auto room = static_cast<TSciPos>(bytes + kRoomAfterABigText);
    Sci().Call(SCI_ALLOCATE, Sci().Length() + room);
}

void TSynEdit::AppendBytes(std::string_view bytes, bool hasLines) {
    if (bytes.size() >= kRoomAfterABigText) ReserveBytes(bytes.size());
    Silently(
        [&] { Sci().CallText(SCI_APPENDTEXT, static_cast<TSciPos>(bytes.size()), bytes.data()); });
    // The control makes its table of markers for every line with the first marker: made as
    // soon as the command that brought the text is done (and has let go of its own copies), it
    // is not the first keystroke's cost (20 ms for three million lines). Deleted by its handle,
    // the probe leaves the marks that were there as they are.
    if (bytes.size() >= kRoomAfterABigText && !markerTablePending_) {
        markerTablePending_ = true;
        QTimer::singleShot(0, this, [this] {
            markerTablePending_ = false;
            const std::intptr_t probe = Sci().Call(SCI_MARKERADD, 0, kModifiedMarker);
            if (probe >= 0) Sci().Call(SCI_MARKERDELETEHANDLE, probe);
        });
    }
    if (hasLines) noLines_ = false;
}

std::string_view TSynEdit::Bytes() {
    const auto length = static_cast<std::size_t>(Sci().Length());
    // NOLINTNEXTLINE(performance-no-int-to-ptr): the control hands the pointer as an integer
    const auto* text = reinterpret_cast<const char*>(Sci().Call(SCI_GETCHARACTERPOINTER));
    return {text, length};
}

} // namespace orvelin
