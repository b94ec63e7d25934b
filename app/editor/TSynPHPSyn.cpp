#include "app/editor/TSynPHPSyn.h"

#include "app/editor/Scintilla.h"

#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QPalette>

namespace orvelin {

using php::TTokenClass;

namespace {

struct TStyleRow {
    TTokenClass token;
    const char* name;
    QRgb foreground; // 0: the editor's default text colour
    bool bold;
    bool italic;
};

const TStyleRow kStyles[php::kTokenClassCount] = {
    {TTokenClass::Space, "Space", 0, false, false},
    {TTokenClass::Comment, "Comment", qRgb(128, 128, 128), false, true},
    {TTokenClass::Identifier, "Identifier", qRgb(0, 128, 0), false, false},
    {TTokenClass::InvalidSymbol, "Invalid symbol", qRgb(255, 0, 0), false, false},
    {TTokenClass::ReservedWord, "Reserved word", qRgb(0, 0, 128), true, false},
    {TTokenClass::Number, "Number", qRgb(0, 128, 128), false, false},
    {TTokenClass::String, "String", qRgb(128, 0, 0), false, false},
    {TTokenClass::Symbol, "Symbol", qRgb(128, 0, 128), false, false},
    {TTokenClass::Variable, "Variable", qRgb(0, 128, 0), false, false},
};

const TStyleRow* Row(int style) {
    return style >= 0 && style < php::kTokenClassCount ? &kStyles[style] : nullptr;
}

} // namespace

TSynPHPSyn::TSynPHPSyn(const QFont& font, QObject* parent) : QsciLexerCustom(parent), font_(font) {
    for (int i = 0; i < php::kTokenClassCount; ++i)
        Q_ASSERT(static_cast<int>(kStyles[i].token) == i);
}

TSynPHPSyn::TLooks TSynPHPSyn::Looks(int style) {
    const TStyleRow* row = Row(style);
    if (!row) return {QColor(), false, false};
    return {row->foreground ? QColor(row->foreground) : QColor(), row->bold, row->italic};
}

QString TSynPHPSyn::description(int style) const {
    const TStyleRow* row = Row(style);
    return row ? QString::fromLatin1(row->name) : QString();
}

QColor TSynPHPSyn::defaultColor(int style) const {
    const TLooks looks = Looks(style);
    return looks.foreground.isValid() ? looks.foreground
                                      : QApplication::palette().color(QPalette::Text);
}

QFont TSynPHPSyn::defaultFont(int style) const {
    QFont f = font_;
    const TLooks looks = Looks(style);
    f.setBold(looks.bold);
    f.setItalic(looks.italic);
    return f;
}

QColor TSynPHPSyn::defaultPaper(int /*style*/) const {
    return QColor(Qt::white);
}

namespace {
// The most the control is made to wait for in one go; beyond that the view is styled at once
// from the start state, and the text before it in the background, a piece at a time.
constexpr TSciPos kMostAtOnce = 2 << 20;
constexpr TSciPos kHurriedView = 256 << 10;
constexpr TSciPos kPiece = 256 << 10;
} // namespace

void TSynPHPSyn::styleText(int start, int end) {
    QsciScintilla* e = editor();
    if (!e || end <= start) return;
    // An edit moves the control's styled end back; what lies after it is no longer right.
    trueEnd_ = std::min(trueEnd_, static_cast<TSciPos>(start));
    if (end - start <= kMostAtOnce) {
        StyleLines(start, end);
        return;
    }
    // A jump far ahead (Ctrl+End in a big file): the view now, the rest when there is time.
    StyleLines(std::max<TSciPos>(start, end - kHurriedView), end);
    if (!catchUp_) {
        catchUp_ = new QTimer(this);
        catchUp_->setInterval(0);
        connect(catchUp_, &QTimer::timeout, this, &TSynPHPSyn::CatchUp);
    }
    catchUp_->start();
}

void TSynPHPSyn::CatchUp() {
    QsciScintilla* e = editor();
    const TSciPos length = e ? TScintilla(*e).Length() : 0;
    if (trueEnd_ >= length) {
        catchUp_->stop();
        return;
    }
    StyleLines(trueEnd_, std::min(length, trueEnd_ + kPiece));
}

void TSynPHPSyn::StyleLines(TSciPos start, TSciPos end) {
    const TScintilla sci(*editor());
    const TSciLine firstLine = sci.LineOf(start);
    const TSciLine lastLine = sci.LineOf(end - 1);
    const TSciPos from = sci.LineStart(firstLine);
    // Whole lines, so that every line's end state is known.
    const TSciPos to = lastLine + 1 < sci.LineCount() ? sci.LineStart(lastLine + 1) : sci.Length();
    const auto* text =
        // NOLINTNEXTLINE(performance-no-int-to-ptr): the control hands the pointer as an integer
        reinterpret_cast<const char*>(sci.Call(TSci::SCI_GETRANGEPOINTER, from, to - from));
    classes_.resize(static_cast<std::size_t>(to - from));

    php::TLexState state =
        firstLine > 0 ? static_cast<php::TLexState>(sci.Call(TSci::SCI_GETLINESTATE, firstLine - 1))
                      : php::kStart;
    TSciPos lineStart = from;
    for (TSciLine line = firstLine; line <= lastLine; ++line) {
        const TSciPos next = line == lastLine ? to : sci.LineStart(line + 1);
        state = tokenizer_.Classify(
            std::string_view(text + (lineStart - from), static_cast<std::size_t>(next - lineStart)),
            state, classes_.data() + (lineStart - from));
        sci.Call(TSci::SCI_SETLINESTATE, line, state);
        lineStart = next;
    }
    sci.Call(TSci::SCI_STARTSTYLING, from);
    sci.CallText(TSci::SCI_SETSTYLINGEX, to - from, reinterpret_cast<const char*>(classes_.data()));
    // Styled from a real state only when it began where the real styling ended.
    if (from <= trueEnd_) trueEnd_ = std::max(trueEnd_, to);
}

} // namespace orvelin
