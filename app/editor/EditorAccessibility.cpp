#include "app/editor/EditorAccessibility.h"

#include "app/editor/CellCaret.h"
#include "app/editor/EditorLine.h"
#include "app/editor/Scintilla.h"
#include "app/editor/TextOffsets.h"

#include <Qsci/qsciscintillabase.h>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFont>
#include <QPointer>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

namespace orvelin {

namespace {

// What a screen reader calls the editor when it comes to it: what it is, in a word. The window's
// title, which the reader says as the window is entered, already names the file; a fixed name
// does not repeat a long path each time the focus comes back from the menu, and stays the same
// for the reader's per-object settings.
const QString kEditorName = QStringLiteral("Editor");

// How far an attribute run reaches either side of the offset asked: a run of one style across
// a line of megabytes ends there, so that reading the line run by run stays cheap.
constexpr TSciPos kRunReach = 1L << 20;
// The bytes of style read from the control at a time, at most.
constexpr TSciPos kMostStylesRead = 64L << 10;

// The position where a run of `style` that begins at `from` ends, looking no further than `to`.
TSciPos RunEndOf(QsciScintillaBase& edit, TSciPos from, TSciPos to, unsigned char style) {
    QByteArray styled;
    for (TSciPos chunk = 256; from < to; chunk = std::min(2 * chunk, kMostStylesRead)) {
        const TSciPos end = std::min(to, from + chunk);
        // Character and style byte in turn.
        styled.resize(2 * (end - from) + 2);
        TScintilla(edit).CallRange(TSci::SCI_GETSTYLEDTEXT, from, end, styled.data());
        for (TSciPos i = 0; i < end - from; ++i)
            if (static_cast<unsigned char>(styled[2 * static_cast<qsizetype>(i) + 1]) != style)
                return from + i;
        from = end;
    }
    return to;
}

// The position where a run of `style` that ends at `to` begins, looking no further back than
// `from`.
TSciPos RunStartOf(QsciScintillaBase& edit, TSciPos from, TSciPos to, unsigned char style) {
    QByteArray styled;
    for (TSciPos chunk = 256; from < to; chunk = std::min(2 * chunk, kMostStylesRead)) {
        const TSciPos start = std::max(from, to - chunk);
        styled.resize(2 * (to - start) + 2);
        TScintilla(edit).CallRange(TSci::SCI_GETSTYLEDTEXT, start, to, styled.data());
        for (TSciPos i = to - start; i > 0; --i)
            if (static_cast<unsigned char>(styled[static_cast<qsizetype>(2 * i - 1)]) != style)
                return start + i;
        to = start;
    }
    return from;
}

// The start of the character that holds `position` (itself where a character starts there).
TSciPos CharacterStart(QsciScintillaBase& edit, TSciPos position) {
    const TSciPos before = TScintilla(edit).Call(TSci::SCI_POSITIONBEFORE, position);
    const TSciPos after = TScintilla(edit).Call(TSci::SCI_POSITIONAFTER, before);
    return after > position ? before : position;
}

// The first start of a character at or after `position`.
TSciPos CharacterStartFrom(QsciScintillaBase& edit, TSciPos position) {
    const TSciPos start = CharacterStart(edit, position);
    return start == position ? position : TScintilla(edit).Call(TSci::SCI_POSITIONAFTER, start);
}

// The style run around the byte at `position`: the bytes of its style next to it in its line
// [lineStart, lineEnd), the line's break included, reaching at most kRunReach either side.
// Style changes come between characters (the highlighter gives a character one style), so a
// run holds whole characters.
struct TStyleRun {
    TSciPos from, to;
    int style;
};
TStyleRun StyleRunAt(QsciScintillaBase& edit, TSciPos position, TSciPos lineStart,
                     TSciPos lineEnd) {
    const auto style =
        static_cast<unsigned char>(TScintilla(edit).Call(TSci::SCI_GETSTYLEAT, position));
    const TSciPos back = position - lineStart > kRunReach
                             ? CharacterStartFrom(edit, position - kRunReach)
                             : lineStart;
    const TSciPos ahead =
        lineEnd - position > kRunReach ? CharacterStart(edit, position + kRunReach) : lineEnd;
    return {RunStartOf(edit, back, position, style), RunEndOf(edit, position, ahead, style), style};
}

// A colour as Qt's text widgets give one: "rgb(r,g,b)" (the bridge to AT-SPI makes it "r,g,b").
QString Rgb(std::intptr_t bgr) {
    return QStringLiteral("rgb(%1,%2,%3)")
        .arg(bgr & 0xFF)
        .arg((bgr >> 8) & 0xFF)
        .arg((bgr >> 16) & 0xFF);
}

// The looks of a style as Qt's own text widgets give a run's (the IAccessible2 text attributes,
// which Qt's bridge turns into AT-SPI's): "name:value;" in the order of the names.
QString StyleAttributes(QsciScintillaBase& edit, int s) {
    QString attributes = QStringLiteral("background-color:") +
                         Rgb(TScintilla(edit).Call(TSci::SCI_STYLEGETBACK, s)) +
                         QStringLiteral(";color:") +
                         Rgb(TScintilla(edit).Call(TSci::SCI_STYLEGETFORE, s)) + QLatin1Char(';');
    QByteArray face(TScintilla(edit).CallInto(TSci::SCI_STYLEGETFONT, s, nullptr) + 1, '\0');
    TScintilla(edit).CallInto(TSci::SCI_STYLEGETFONT, s, face.data());
    QString family = QString::fromUtf8(face.constData());
    if (!family.isEmpty()) {
        // Escaped and quoted as Qt's widgets do.
        for (const char special : {'\\', ':', ',', '=', ';', '"'})
            family.replace(QLatin1Char(special), QStringLiteral("\\") + QLatin1Char(special));
        attributes += QStringLiteral("font-family:\"") + family + QStringLiteral("\";");
    }
    // Hundredths of a point, given in whole points as Qt's widgets do.
    const std::intptr_t size =
        (TScintilla(edit).Call(TSci::SCI_STYLEGETSIZEFRACTIONAL, s) + 50) / 100;
    if (size > 0) attributes += QStringLiteral("font-size:%1pt;").arg(size);
    attributes += TScintilla(edit).Call(TSci::SCI_STYLEGETITALIC, s)
                      ? QStringLiteral("font-style:italic;")
                      : QStringLiteral("font-style:normal;");
    // QScintilla hands a Qt font's weight to the control negated.
    const std::intptr_t weight = std::abs(TScintilla(edit).Call(TSci::SCI_STYLEGETWEIGHT, s));
    attributes += weight > QFont::Normal ? QStringLiteral("font-weight:bold;")
                                         : QStringLiteral("font-weight:normal;");
    attributes += QStringLiteral("text-position:baseline;");
    if (TScintilla(edit).Call(TSci::SCI_STYLEGETUNDERLINE, s))
        attributes += QStringLiteral("text-underline-style:solid;text-underline-type:single;");
    return attributes;
}

// The range [start, end) of offsets that a boundary of the given type puts around `offset`,
// or false where there is none (an empty text).
bool RangeAt(QsciScintillaBase& edit, const TTextOffsets& offsets, int offset,
             QAccessible::TextBoundaryType type, int& start, int& end) {
    const int count = offsets.Count();
    if (type == QAccessible::NoBoundary) {
        start = 0;
        end = count;
        return true;
    }
    if (count == 0) return false;
    offset = std::clamp(offset, 0, count);
    const TTextOffsets::TLine line = offsets.LineAt(offsets.PositionOf(offset));
    const int lineStart = offsets.OffsetOf(line.start);
    const int lineEnd = offsets.OffsetOf(line.end);
    if (type == QAccessible::LineBoundary || type == QAccessible::ParagraphBoundary) {
        // A code editor's paragraph is its line; a line holds its break. The empty line after
        // a final break has no text.
        start = lineStart;
        end = lineEnd;
        return start < end;
    }
    if (type == QAccessible::CharBoundary) {
        // A character is one of the editor's cells, a base with its marks, as the caret steps
        // over it; the line's break (CR LF too) is one.
        const TSciPos at = offsets.PositionOf(std::min(offset, lineEnd - 1));
        const TEditorLine cells(edit, line.line);
        TSciPos from = cells.End(), to = line.end;
        if (at < cells.End()) {
            from = SnapToCell(edit, at, TSnap::Backward);
            to = CellEndAfter(edit, from);
        }
        start = offsets.OffsetOf(from);
        end = offsets.OffsetOf(to);
        return start < end;
    }
    // Words and sentences are looked for within the line.
    const QString text = offsets.Text(line.start, line.end);
    QTextBoundaryFinder::BoundaryType kind = QTextBoundaryFinder::Sentence;
    if (type == QAccessible::WordBoundary) kind = QTextBoundaryFinder::Word;
    QTextBoundaryFinder finder(kind, text);
    int at = std::min(offset - lineStart, static_cast<int>(text.size()));
    if (at == text.size() && at > 0) --at; // the end of the text: the last piece
    finder.setPosition(at);
    if (!finder.isAtBoundary()) finder.toPreviousBoundary();
    const auto from = finder.position();
    const auto to = finder.toNextBoundary();
    if (from < 0 || to < 0 || to <= from) return false;
    start = lineStart + static_cast<int>(from);
    end = lineStart + static_cast<int>(to);
    return true;
}

class TEditorAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit TEditorAccessible(QsciScintillaBase* edit)
        : QAccessibleWidget(edit, QAccessible::EditableText), offsets_(*edit) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text type) const override {
        if (type == QAccessible::Name && widget()->accessibleName().isEmpty()) return kEditorName;
        return QAccessibleWidget::text(type);
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.editable = true;
        s.multiLine = true;
        s.selectableText = true;
        s.focusable = true;
        return s;
    }

    // The text interface.
    void selection(int index, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = 0;
        if (index != 0 || TScintilla(Edit()).Call(TSci::SCI_GETSELECTIONEMPTY)) return;
        *startOffset = offsets_.OffsetOf(TScintilla(Edit()).Call(TSci::SCI_GETSELECTIONSTART));
        *endOffset = offsets_.OffsetOf(TScintilla(Edit()).Call(TSci::SCI_GETSELECTIONEND));
    }
    int selectionCount() const override {
        return TScintilla(Edit()).Call(TSci::SCI_GETSELECTIONEMPTY) ? 0 : 1;
    }
    void addSelection(int startOffset, int endOffset) override {
        setSelection(0, startOffset, endOffset);
    }
    void removeSelection(int index) override {
        if (index == 0)
            TScintilla(Edit()).Call(TSci::SCI_SETEMPTYSELECTION,
                                    TScintilla(Edit()).Call(TSci::SCI_GETCURRENTPOS));
    }
    void setSelection(int index, int startOffset, int endOffset) override {
        if (index != 0) return;
        TScintilla(Edit()).Call(TSci::SCI_SETSEL, offsets_.PositionOf(startOffset),
                                offsets_.PositionOf(endOffset));
    }
    int cursorPosition() const override {
        return offsets_.OffsetOf(TScintilla(Edit()).Call(TSci::SCI_GETCURRENTPOS));
    }
    void setCursorPosition(int position) override {
        TScintilla(Edit()).Call(TSci::SCI_GOTOPOS, offsets_.PositionOf(position));
    }
    QString text(int startOffset, int endOffset) const override {
        return offsets_.Text(offsets_.PositionOf(startOffset), offsets_.PositionOf(endOffset));
    }
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                             int* endOffset) const override {
        *startOffset = *endOffset = -1;
        int start = 0, end = 0;
        if (offset == -1) offset = characterCount();
        if (!RangeAt(Edit(), offsets_, offset, type, start, end) || start == 0) return {};
        if (!RangeAt(Edit(), offsets_, start - 1, type, start, end)) return {};
        return Range(start, end, startOffset, endOffset);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                            int* endOffset) const override {
        *startOffset = *endOffset = -1;
        int start = 0, end = 0;
        if (offset == -1) offset = characterCount();
        if (!RangeAt(Edit(), offsets_, offset, type, start, end) || end >= characterCount())
            return {};
        if (!RangeAt(Edit(), offsets_, end, type, start, end)) return {};
        return Range(start, end, startOffset, endOffset);
    }
    QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                         int* endOffset) const override {
        *startOffset = *endOffset = -1;
        int start = 0, end = 0;
        if (offset == -1) offset = characterCount();
        if (!RangeAt(Edit(), offsets_, offset, type, start, end)) return {};
        return Range(start, end, startOffset, endOffset);
    }
    int characterCount() const override { return offsets_.Count(); }
    QRect characterRect(int offset) const override {
        const TSciPos position = offsets_.PositionOf(offset);
        const TSciPos after = TScintilla(Edit()).Call(TSci::SCI_POSITIONAFTER, position);
        const int x =
            static_cast<int>(TScintilla(Edit()).Call(TSci::SCI_POINTXFROMPOSITION, 0UL, position));
        const int y =
            static_cast<int>(TScintilla(Edit()).Call(TSci::SCI_POINTYFROMPOSITION, 0UL, position));
        int width =
            static_cast<int>(TScintilla(Edit()).Call(TSci::SCI_POINTXFROMPOSITION, 0UL, after)) - x;
        if (width <= 0)
            width = static_cast<int>(TScintilla(Edit()).CallText(TSci::SCI_TEXTWIDTH, 0, " "));
        const int height = static_cast<int>(TScintilla(Edit()).Call(
            TSci::SCI_TEXTHEIGHT, TScintilla(Edit()).Call(TSci::SCI_LINEFROMPOSITION, position)));
        return {Edit().viewport()->mapToGlobal(QPoint(x, y)), QSize(width, height)};
    }
    int offsetAtPoint(const QPoint& point) const override {
        const QPoint p = Edit().viewport()->mapFromGlobal(point);
        const TSciPos position =
            TScintilla(Edit()).Call(TSci::SCI_POSITIONFROMPOINTCLOSE, p.x(), p.y());
        return position < 0 ? -1 : offsets_.OffsetOf(position);
    }
    void scrollToSubstring(int startIndex, int endIndex) override {
        TScintilla(Edit()).Call(TSci::SCI_SCROLLRANGE, offsets_.PositionOf(endIndex),
                                offsets_.PositionOf(startIndex));
    }
    // The run of the control's style around the offset, within its line, and that style's
    // looks. As in Qt's text widgets, -2 stands for the caret, and -1 and the end of the text
    // for the last character.
    QString attributes(int offset, int* startOffset, int* endOffset) const override {
        const int count = offsets_.Count();
        if (offset == -2) offset = cursorPosition();
        if (count == 0 && (offset == -1 || offset == 0)) {
            // Nothing to read: an empty run with the looks of text yet to be typed.
            *startOffset = *endOffset = 0;
            return StyleAttributes(Edit(), TSci::STYLE_DEFAULT);
        }
        if (offset == -1 || offset == count) offset = count - 1;
        if (offset < 0 || offset > count) {
            *startOffset = *endOffset = -1;
            return {};
        }
        int at = offset;
        const TSciPos position = offsets_.PositionOf(offset, &at);
        const TTextOffsets::TLine line = offsets_.LineAt(position);
        const TStyleRun run = StyleRunAt(Edit(), position, line.start, line.end);
        // Counted from the offset asked, over the run alone: in a long line, a count from the
        // line's start would cost as much again as the run.
        *startOffset = at - offsets_.Between(run.from, position);
        *endOffset = at + offsets_.Between(position, run.to);
        return StyleAttributes(Edit(), run.style);
    }

private:
    QsciScintillaBase& Edit() const { return *static_cast<QsciScintillaBase*>(widget()); }
    QString Range(int start, int end, int* startOffset, int* endOffset) const {
        *startOffset = start;
        *endOffset = end;
        return text(start, end);
    }

    TTextOffsets offsets_;
};

QAccessibleInterface* EditorInterface(const QString& className, QObject* object) {
    if (className != QLatin1String("QsciScintillaBase") && !object->inherits("QsciScintillaBase"))
        return nullptr;
    return new TEditorAccessible(static_cast<QsciScintillaBase*>(object));
}

// Tells listening assistive technology of the caret, the selection and each edit. The offset
// of an edit is taken before the control makes it; the text of a removal is read then, while it
// is still there, and that of an insertion once it is in (the control announces an insertion
// only before it, and without its text): at the next edit or when the command is over, when the
// events go out.
class TAccessibilityEvents : public QObject {
public:
    explicit TAccessibilityEvents(QsciScintillaBase& edit)
        : QObject(&edit), edit_(&edit), offsets_(edit) {
        connect(&edit, &TSci::SCN_MODIFIED, this,
                [this](int position, int type, const char*, int length, int, int, int, int, int,
                       int) { Modified(position, type, length); });
        connect(&edit, &TSci::SCN_UPDATEUI, this, [this](int updated) {
            if (updated & TSci::SC_UPDATE_SELECTION) SelectionMoved();
        });
    }

private:
    struct TEdit {
        bool inserted;
        int offset;
        TSciPos position, length;
        QString text;
    };

    void Modified(int position, int type, int length) {
        if (!QAccessible::isActive() || length <= 0) return;
        if (!(type & (TSci::SC_MOD_BEFOREINSERT | TSci::SC_MOD_BEFOREDELETE))) return;
        ReadInsertion();
        TEdit e{(type & TSci::SC_MOD_BEFOREINSERT) != 0,
                offsets_.OffsetOf(position),
                position,
                length,
                {}};
        if (!e.inserted) e.text = offsets_.Text(position, position + length);
        pending_.push_back(std::move(e));
        if (pending_.size() == 1)
            QMetaObject::invokeMethod(
                this, [this] { SendEdits(); }, Qt::QueuedConnection);
    }

    // The last edit, when it was an insertion, is complete by now: its text is read.
    void ReadInsertion() {
        if (pending_.empty() || !pending_.back().inserted || !pending_.back().text.isNull()) return;
        TEdit& e = pending_.back();
        e.text = offsets_.Text(e.position, e.position + e.length);
    }

    void SendEdits() {
        if (!edit_) return;
        ReadInsertion();
        std::vector<TEdit> edits = std::exchange(pending_, {});
        if (!QAccessible::isActive()) return;
        for (const TEdit& e : edits) {
            if (e.inserted) {
                QAccessibleTextInsertEvent event(edit_, e.offset, e.text);
                QAccessible::updateAccessibility(&event);
            } else {
                QAccessibleTextRemoveEvent event(edit_, e.offset, e.text);
                QAccessible::updateAccessibility(&event);
            }
        }
    }

    void SelectionMoved() {
        if (!QAccessible::isActive()) return;
        const int caret = offsets_.OffsetOf(TScintilla(*edit_).Call(TSci::SCI_GETCURRENTPOS));
        int start = caret, end = caret;
        if (!TScintilla(*edit_).Call(TSci::SCI_GETSELECTIONEMPTY)) {
            start = offsets_.OffsetOf(TScintilla(*edit_).Call(TSci::SCI_GETSELECTIONSTART));
            end = offsets_.OffsetOf(TScintilla(*edit_).Call(TSci::SCI_GETSELECTIONEND));
        }
        if (start != selectionStart_ || end != selectionEnd_) {
            const bool hadSelection = selectionStart_ != selectionEnd_;
            selectionStart_ = start;
            selectionEnd_ = end;
            if (start != end || hadSelection) {
                QAccessibleTextSelectionEvent event(edit_, start, end);
                QAccessible::updateAccessibility(&event);
            }
        }
        if (caret != caret_) {
            caret_ = caret;
            QAccessibleTextCursorEvent event(edit_, caret);
            QAccessible::updateAccessibility(&event);
        }
    }

    QPointer<QsciScintillaBase> edit_;
    TTextOffsets offsets_;
    std::vector<TEdit> pending_;
    int caret_ = -1;
    int selectionStart_ = -1, selectionEnd_ = -1;
};

} // namespace

void MakeEditorAccessible(QsciScintillaBase& edit) {
    static bool installed = false;
    if (!installed) {
        installed = true;
        // Factories installed last are asked first: this one before the control's own.
        QAccessible::installFactory(EditorInterface);
    }
    new TAccessibilityEvents(edit);
}

} // namespace orvelin
