#include "app/editor/TSynEdit.h"

#include "app/editor/CaretColumn.h"
#include "app/editor/CellCaret.h"
#include "app/editor/Colour.h"
#include "app/editor/EditorAccessibility.h"
#include "app/editor/EditorCommands.h"
#include "app/editor/KeyMap.h"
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

// "Courier" at 13 pixels, as a point size the control understands; where the face resolves to
// a proportional font, the system's fixed-pitch face.
QFont ResolveFont(const QWidget& widget) {
    QFont font(QStringLiteral("Courier"));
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
    marks_ = Attach<TChangeMarks>();
    bookmarks_ = Attach<TBookmarks>();
    gutter_ = Attach<TGutter>();
    Attach<TTrailingSpaces>();
    Attach<TMouseActions>();
    brackets_ = Attach<TBracketHighlight>(TSynPHPSyn::kStringStyle, [this](int style) {
        const TSynPHPSyn::TLooks looks = TSynPHPSyn::Looks(style);
        const QColor fore =
            looks.foreground.isValid() ? looks.foreground : palette().color(QPalette::Text);
        SendScintilla(SCI_STYLESETFORE, static_cast<unsigned long>(STYLE_BRACELIGHT), Bgr(fore));
        SendScintilla(SCI_STYLESETITALIC, static_cast<unsigned long>(STYLE_BRACELIGHT),
                      static_cast<long>(looks.italic));
    });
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
    SendScintilla(SCI_SETEOLMODE, SC_EOL_LF);
    // The control's accessibility code is costly on the notifications of inserted and deleted
    // text (see TEditorFeature::ModEventMask()): only what the features need is asked for.
    SendScintilla(SCI_SETMODEVENTMASK, ModEventMask());

    // Only the key map binds keys: none of the control's own bindings stay.
    standardCommands()->clearKeys();
    standardCommands()->clearAlternateKeys();
    SendScintilla(SCI_CLEARALLCMDKEYS);

    setFrameStyle(QFrame::StyledPanel | QFrame::Plain);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setContextMenuPolicy(Qt::NoContextMenu);
    SendScintilla(SCI_USEPOPUP, 0L);
    viewport()->setAcceptDrops(false); // no dropped files, no dragged text

    // Editing: auto indent, tabs become spaces, no visible blanks, virtual space up to
    // column 1024, no scrolling past the last line.
    setAutoIndent(true);
    SendScintilla(SCI_SETTABWIDTH, kTabWidth);
    SendScintilla(SCI_SETUSETABS, 0L);
    SendScintilla(SCI_SETINDENT, 2L);
    SendScintilla(SCI_SETVIEWWS, static_cast<long>(SCWS_INVISIBLE));
    SendScintilla(SCI_SETVIRTUALSPACEOPTIONS,
                  static_cast<long>(SCVS_USERACCESSIBLE | SCVS_RECTANGULARSELECTION));
    SendScintilla(SCI_SETENDATLASTLINE, 1L);
    SendScintilla(SCI_SETMULTIPLESELECTION, 0L);
    SendScintilla(SCI_SETEDGEMODE, static_cast<long>(EDGE_LINE));
    SendScintilla(SCI_SETEDGECOLUMN, static_cast<long>(kRightEdge));
    SendScintilla(SCI_SETEDGECOLOUR, Bgr(QColor(192, 192, 192)));
    SendScintilla(SCI_SETCARETLINEVISIBLE, 0L);
    SendScintilla(SCI_SETCARETSTYLE, static_cast<long>(CARETSTYLE_LINE));
    SendScintilla(SCI_SETSCROLLWIDTHTRACKING, 0L);

    // The highlighter sets every token style; then the gutter and the bracket style again,
    // which setting a highlighter resets.
    setLexer(highlighter_);
    ApplyStyles();
    gutter_->Apply();
    SendScintilla(SCI_SETSCROLLWIDTH, static_cast<long>(kMaxColumn * gutter_->CellWidth()));
}

void TSynEdit::ApplyStyles() {
    const QByteArray family = font_.family().toUtf8();
    const long size = std::lround(font_.pointSizeF() * 100);
    const QColor text = palette().color(QPalette::Text);
    for (int style : {static_cast<int>(STYLE_DEFAULT), static_cast<int>(STYLE_LINENUMBER),
                      static_cast<int>(STYLE_BRACELIGHT), static_cast<int>(STYLE_BRACEBAD)}) {
        SendScintilla(SCI_STYLESETFONT, static_cast<unsigned long>(style), family.constData());
        SendScintilla(SCI_STYLESETSIZEFRACTIONAL, static_cast<unsigned long>(style), size);
    }
    // The matched pair: bold, and otherwise the looks of the token it stands in (set when a
    // pair is shown).
    SendScintilla(SCI_STYLESETBOLD, static_cast<unsigned long>(STYLE_BRACELIGHT), 1L);
    SendScintilla(SCI_STYLESETBACK, static_cast<unsigned long>(STYLE_BRACELIGHT), Bgr(Qt::white));
    SendScintilla(SCI_STYLESETFORE, static_cast<unsigned long>(STYLE_BRACELIGHT), Bgr(text));
    // Selected text in the system's selection colours, over the token colours.
    const QPalette pal = QApplication::palette();
    SendScintilla(SCI_SETSELFORE, 1UL, Bgr(pal.color(QPalette::HighlightedText)));
    SendScintilla(SCI_SETSELBACK, 1UL, Bgr(pal.color(QPalette::Highlight)));
}

bool TSynEdit::Overwrite() const {
    return SendScintilla(SCI_GETOVERTYPE) != 0;
}

void TSynEdit::SetOverwrite(bool overwrite) {
    SendScintilla(SCI_SETOVERTYPE, static_cast<long>(overwrite));
    SendScintilla(SCI_SETCARETSTYLE,
                  static_cast<long>(overwrite ? CARETSTYLE_BLOCK : CARETSTYLE_LINE));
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
    if (!Overwrite() || !oneCharacter || SendScintilla(SCI_GETSELECTIONEMPTY) == 0) {
        QsciScintilla::keyPressEvent(event);
        return;
    }
    // Overwriting goes by cells too: a vowel or tone mark joins the cell left of the caret and
    // replaces nothing; any other character replaces the whole cell right of it.
    if (IsCombiningMark(text.toUcs4().front())) {
        SendScintilla(SCI_SETOVERTYPE, 0L);
        QsciScintilla::keyPressEvent(event);
        SendScintilla(SCI_SETOVERTYPE, 1L);
        return;
    }
    const long pos = SendScintilla(SCI_GETCURRENTPOS);
    const long after = SendScintilla(SCI_POSITIONAFTER, pos);
    const long cellEnd = CellEndAfter(*this, pos);
    if (cellEnd <= after) {
        QsciScintilla::keyPressEvent(event);
        return;
    }
    SendScintilla(SCI_BEGINUNDOACTION);
    SendScintilla(SCI_DELETERANGE, static_cast<unsigned long>(after), cellEnd - after);
    QsciScintilla::keyPressEvent(event);
    SendScintilla(SCI_ENDUNDOACTION);
}

void TSynEdit::inputMethodEvent(QInputMethodEvent* event) {
    QsciScintilla::inputMethodEvent(event);
    KeepSelectionOnCells(*this, TSnap::Nearest);
}

// A click or a drag puts the caret at the boundary nearest the pointer.
void TSynEdit::mousePressEvent(QMouseEvent* event) {
    QsciScintilla::mousePressEvent(event);
    if (KeepSelectionOnCells(*this, TSnap::Nearest)) SendScintilla(SCI_CHOOSECARETX);
}
void TSynEdit::mouseDoubleClickEvent(QMouseEvent* event) {
    QsciScintilla::mouseDoubleClickEvent(event);
    if (KeepSelectionOnCells(*this, TSnap::Nearest)) SendScintilla(SCI_CHOOSECARETX);
}
void TSynEdit::mouseMoveEvent(QMouseEvent* event) {
    QsciScintilla::mouseMoveEvent(event);
    if (KeepSelectionOnCells(*this, TSnap::Nearest)) SendScintilla(SCI_CHOOSECARETX);
}
void TSynEdit::mouseReleaseEvent(QMouseEvent* event) {
    QsciScintilla::mouseReleaseEvent(event);
    if (KeepSelectionOnCells(*this, TSnap::Nearest)) SendScintilla(SCI_CHOOSECARETX);
}

bool TSynEdit::focusNextPrevChild(bool /*next*/) {
    return false;
} // Tab belongs to the editor

template <typename F> void TSynEdit::Silently(F&& change) {
    const long mask = SendScintilla(SCI_GETMODEVENTMASK);
    SendScintilla(SCI_SETMODEVENTMASK, 0);
    SendScintilla(SCI_SETUNDOCOLLECTION, 0);
    change();
    SendScintilla(SCI_SETUNDOCOLLECTION, 1);
    SendScintilla(SCI_EMPTYUNDOBUFFER);
    SendScintilla(SCI_SETMODEVENTMASK, mask);
}

void TSynEdit::ClearAll() {
    Silently([this] { SendScintilla(SCI_CLEARALL); });
    SendScintilla(SCI_MARKERDELETEALL, -1);
    for (TEditorFeature* feature : features_) feature->Reset();
    noLines_ = true;
    SendScintilla(SCI_SETXOFFSET, 0);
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
    SendScintilla(SCI_ALLOCATE, static_cast<unsigned long>(SendScintilla(SCI_GETLENGTH)) + bytes +
                                    kRoomAfterABigText);
}

void TSynEdit::AppendBytes(std::string_view bytes, bool hasLines) {
    if (bytes.size() >= kRoomAfterABigText) ReserveBytes(bytes.size());
    Silently([&] {
        SendScintilla(SCI_APPENDTEXT, static_cast<unsigned long>(bytes.size()), bytes.data());
    });
    // The control makes its table of markers for every line with the first marker: made as
    // soon as the command that brought the text is done (and has let go of its own copies), it
    // is not the first keystroke's cost (20 ms for three million lines). Deleted by its handle,
    // the probe leaves the marks that were there as they are.
    if (bytes.size() >= kRoomAfterABigText && !markerTablePending_) {
        markerTablePending_ = true;
        QTimer::singleShot(0, this, [this] {
            markerTablePending_ = false;
            const long probe = SendScintilla(SCI_MARKERADD, 0, kModifiedMarker);
            if (probe >= 0) SendScintilla(SCI_MARKERDELETEHANDLE, probe);
        });
    }
    if (hasLines) noLines_ = false;
}

std::string_view TSynEdit::Bytes() {
    const auto length = static_cast<std::size_t>(SendScintilla(SCI_GETLENGTH));
    const auto* text = reinterpret_cast<const char*>(SendScintilla(SCI_GETCHARACTERPOINTER));
    return {text, length};
}

} // namespace orvelin
