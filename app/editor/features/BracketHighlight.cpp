#include "app/editor/features/BracketHighlight.h"

#include "app/editor/Colour.h"
#include "app/editor/TSynPHPSyn.h"

#include <Qsci/qsciscintilla.h>

#include <algorithm>
#include <vector>

namespace orvelin {

namespace {

bool IsBracket(int c) {
    return c == '(' || c == ')' || c == '[' || c == ']' || c == '{' || c == '}';
}
bool IsQuote(int c) {
    return c == '"' || c == '\'';
}
bool Counts(int c) {
    return IsBracket(c) || IsQuote(c);
}

int CharAt(QsciScintilla& e, TSciPos pos) {
    return static_cast<int>(TScintilla(e).Call(TSci::SCI_GETCHARAT, pos)) & 0xFF;
}
int StyleAt(QsciScintilla& e, TSciPos pos) {
    return static_cast<int>(TScintilla(e).Call(TSci::SCI_GETSTYLEAT, pos));
}

// Pairs the quotes of the string runs of one line from left to right: a run opens with its
// first quote and closes at the next unescaped quote of the same kind.
TSciPos QuotePartner(QsciScintilla& e, TSciPos pos, int stringStyle) {
    if (StyleAt(e, pos) != stringStyle) return -1;
    const TSciLine line = TScintilla(e).Call(TSci::SCI_LINEFROMPOSITION, pos);
    const TSciPos start = TScintilla(e).Call(TSci::SCI_POSITIONFROMLINE, line);
    const TSciPos end = TScintilla(e).Call(TSci::SCI_GETLINEENDPOSITION, line);
    // The run of string bytes around pos, within the line.
    TSciPos runStart = pos;
    while (runStart > start && StyleAt(e, runStart - 1) == stringStyle) --runStart;
    TSciPos runEnd = pos + 1;
    while (runEnd < end && StyleAt(e, runEnd) == stringStyle) ++runEnd;
    // A run at the start of the line may continue a string of the line above: its first quote
    // closes a string opened elsewhere.
    TSciPos i = runStart;
    const bool continued =
        runStart == start && line > 0 && start > 0 && StyleAt(e, start - 1) == stringStyle;
    if (continued) {
        while (i < runEnd && !IsQuote(CharAt(e, i))) i += CharAt(e, i) == '\\' ? 2 : 1;
        if (i == pos) return -1;
        ++i;
    }
    while (i < runEnd) {
        const int quote = CharAt(e, i);
        if (!IsQuote(quote)) return -1; // not a quoted string (heredoc and the like)
        const TSciPos open = i++;
        while (i < runEnd && CharAt(e, i) != quote) i += CharAt(e, i) == '\\' ? 2 : 1;
        if (i >= runEnd) return -1; // runs on past the line
        const TSciPos close = i++;
        if (pos == open) return close;
        if (pos == close) return open;
        if (pos < close) return -1; // inside the string
    }
    return -1;
}

// The bracket that closes (or opens) the one at pos, among brackets of its style, counting
// nested pairs of its kind; searched no further than kReach bytes, so that a caret move never
// walks a whole big file.
constexpr TSciPos kReach = 1 << 20;

TSciPos BracketPartner(QsciScintilla& e, TSciPos pos, int c) {
    const bool forward = c == '(' || c == '[' || c == '{';
    const char mate = c == '('   ? ')'
                      : c == ')' ? '('
                      : c == '[' ? ']'
                      : c == ']' ? '['
                      : c == '{' ? '}'
                                 : '{';
    const TSciPos length = TScintilla(e).Call(TSci::SCI_GETLENGTH);
    const TSciPos from = forward ? pos : std::max(TSciPos{0}, pos - kReach);
    const TSciPos to = forward ? std::min(length, pos + kReach + 1) : pos + 1;
    // Characters and styles in pairs, as the control hands them out.
    static thread_local std::vector<char> styled;
    styled.resize(static_cast<std::size_t>(2 * (to - from) + 2));
    TScintilla(e).CallRange(TSci::SCI_GETSTYLEDTEXT, from, to, styled.data());
    const auto at = [&](TSciPos p) { return static_cast<std::size_t>(2 * (p - from)); };
    const char style = styled[at(pos) + 1];
    int depth = 0;
    for (TSciPos p = pos; forward ? p < to : p >= from; p += forward ? 1 : -1) {
        if (styled[at(p) + 1] != style) continue;
        const char ch = styled[at(p)];
        if (ch == static_cast<char>(c))
            ++depth;
        else if (ch == mate && --depth == 0)
            return p;
    }
    return -1;
}

} // namespace

TSciPos FindPartner(QsciScintilla& e, TSciPos pos, int stringStyle) {
    if (pos < 0 || pos >= TScintilla(e).Call(TSci::SCI_GETLENGTH)) return -1;
    const int c = CharAt(e, pos);
    if (IsBracket(c)) return BracketPartner(e, pos, c);
    if (IsQuote(c)) return QuotePartner(e, pos, stringStyle);
    return -1;
}

TBracketHighlight::TBracketHighlight(QsciScintilla& editor) : TEditorFeature(editor) {}

void TBracketHighlight::OnStylesReset() {
    Sci().Call(TSci::SCI_STYLESETBOLD, TSci::STYLE_BRACELIGHT, 1);
    Sci().Call(TSci::SCI_STYLESETBACK, TSci::STYLE_BRACELIGHT, Bgr(Qt::white));
    Sci().Call(TSci::SCI_STYLESETFORE, TSci::STYLE_BRACELIGHT,
               Bgr(editor_.palette().color(QPalette::Text)));
}

void TBracketHighlight::OnUpdateUi(int updated) {
    if (updated & (TSci::SC_UPDATE_CONTENT | TSci::SC_UPDATE_SELECTION)) Update();
}

void TBracketHighlight::Update() {
    const TSciPos caret = Sci().Call(TSci::SCI_GETCURRENTPOS);
    const TSciPos lineStart =
        Sci().Call(TSci::SCI_POSITIONFROMLINE, Sci().Call(TSci::SCI_LINEFROMPOSITION, caret));
    const TSciPos length = Sci().Call(TSci::SCI_GETLENGTH);
    // Left of the caret first (not in column 1), then right of it.
    TSciPos start = -1;
    if (caret > lineStart && Counts(CharAt(editor_, caret - 1)))
        start = caret - 1;
    else if (caret < length && Counts(CharAt(editor_, caret)))
        start = caret;
    const TSciPos partner = start >= 0 ? FindPartner(editor_, start, TSynPHPSyn::kStringStyle) : -1;
    const std::pair<TSciPos, TSciPos> shown =
        partner >= 0 ? std::pair{start, partner} : std::pair{-TSciPos{1}, -TSciPos{1}};
    if (shown == shown_) return;
    shown_ = shown;
    if (partner >= 0) {
        const TSynPHPSyn::TLooks looks = TSynPHPSyn::Looks(StyleAt(editor_, start));
        const QColor fore =
            looks.foreground.isValid() ? looks.foreground : editor_.palette().color(QPalette::Text);
        Sci().Call(TSci::SCI_STYLESETFORE, TSci::STYLE_BRACELIGHT, Bgr(fore));
        Sci().Call(TSci::SCI_STYLESETITALIC, TSci::STYLE_BRACELIGHT, looks.italic);
    }
    Sci().Call(TSci::SCI_BRACEHIGHLIGHT, shown.first, shown.second);
}

} // namespace orvelin
