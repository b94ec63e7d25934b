// The PHP tokenizer: one pass over the bytes, driven by a 256-entry table of byte kinds.
//
// What it recognises:
// - Space: space, tab, LF, CR, vertical tab and form feed.
// - Comment: "//" and "#" up to the line break (a "?>" inside does not end it), and "/* ... */"
//   over any number of lines. "#[" opens a PHP 8 attribute and is two Symbols, not a comment.
// - String: '...', "..." and `...`, over any number of lines; a backslash takes the byte after it
//   along, whatever it is, so \' \" \` and \\ never end a string. No interpolation is looked
//   into: "{$a}" is all String. Heredoc "<<<ID", "<<<"ID"" and nowdoc "<<<'ID'" (blanks allowed
//   after "<<<", a line break right after the label) run from "<<<" up to and including the
//   closing label: the first line whose first non-blank bytes are the label followed by a byte
//   that cannot go on a name (or the end of the text), so the label may be indented and
//   followed by ";", ",", ")" and so on. A "<<<" that opens no heredoc is three Symbols.
// - Variable: one or more "$" followed by a name ("$a", "$$a"). "$" not followed by a name is
//   Symbol, as is any run of "$" that no name follows.
// - Number: decimal digits, "0x" hex, "0b" binary, "0o" octal (a leading-0 octal is decimal
//   digits), "_" between two digits, a fraction "1.5", "1." and ".5", and an exponent "1e5",
//   "1.5E-3". What follows a number that cannot belong to it starts a new token ("0x" is the
//   Number "0" and the Identifier "x").
// - Identifier / ReservedWord: a name is [A-Za-z_\x80-\xFF][A-Za-z0-9_\x80-\xFF]*, so Thai in
//   UTF-8 or TIS-620 outside strings is part of a name. A name that is a keyword, compared
//   without regard to ASCII case, is ReservedWord, wherever it stands ("$a->class" too: the
//   tokenizer looks at no context).
// - Symbol: ( ) [ ] { } ; , . + - * / % = < > ! & | ^ ~ ? : @ \ and the tags "<?php" (followed
//   by a byte that cannot go on a name, or by the end of the text), "<?=", "<?" and "?>".
// - InvalidSymbol: every other byte: the control bytes other than the blanks, and DEL.
//
// State: the kind of construct the text ends in (code, block comment, line comment, one of the
// three quoted strings, a heredoc at the start of a line or inside one) in the low kKindBits
// bits, and for a heredoc the index of its label in labels_ above them. Nothing but a heredoc
// depends on where a line starts, and no token looks past a line break except a heredoc opener,
// which takes its line break along, so pieces that end at line ends give the same classes as the
// whole text. A piece that ends inside a line keeps the construct it ends in (a comment, a
// string, a heredoc line and whether only blanks began it), but not what only the bytes after it
// can tell: "if" against "iffy", "$" against "$a", what a final backslash escapes, a heredoc
// opener or closing label cut short.
#include "php/PhpTokenizer.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace orvelin::php {
namespace {

using TByte = unsigned char;

enum TKind : std::uint32_t {
    kCode,
    kBlockComment,
    kLineComment,
    kSingleQuoted,
    kDoubleQuoted,
    kBacktickQuoted,
    kHeredocLineStart, // at the start of a line of a heredoc body, or past its blanks only
    kHeredocInLine,    // inside a line of a heredoc body that is not the closing one
    kKindCount,
};
constexpr unsigned kKindBits = 3;
constexpr std::uint32_t kKindMask = (1u << kKindBits) - 1;
static_assert(kKindCount <= kKindMask + 1);
// Label indices stay below this, so that a state is never negative.
constexpr std::uint32_t kMaxLabels = 1u << (31 - kKindBits);

constexpr TLexState Encode(std::uint32_t kind, std::uint32_t label) {
    return static_cast<TLexState>(kind | (label << kKindBits));
}

// What a byte can start in code.
enum TByteKind : std::uint8_t {
    kInvalid,
    kBlank,
    kLetter, // a byte that can start a name
    kDigit,
    kPunct, // a Symbol on its own
    kDollar,
    kQuote, // ' " `
    kSlash,
    kHash,
    kLess,
    kDot,
};

constexpr std::array<TByteKind, 256> MakeByteKinds() {
    std::array<TByteKind, 256> t{};
    for (int c = 0; c < 256; ++c) {
        TByteKind k = kInvalid;
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f')
            k = kBlank;
        else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80)
            k = kLetter;
        else if (c >= '0' && c <= '9')
            k = kDigit;
        else if (c == '$')
            k = kDollar;
        else if (c == '\'' || c == '"' || c == '`')
            k = kQuote;
        else if (c == '/')
            k = kSlash;
        else if (c == '#')
            k = kHash;
        else if (c == '<')
            k = kLess;
        else if (c == '.')
            k = kDot;
        else if (c > ' ' && c < 0x7F)
            k = kPunct; // ( ) [ ] { } ; , + - * % = > ! & | ^ ~ ? : @ backslash
        t[static_cast<std::size_t>(c)] = k;
    }
    return t;
}
constexpr std::array<TByteKind, 256> kByteKind = MakeByteKinds();

constexpr std::array<bool, 256> MakeNameBytes() {
    std::array<bool, 256> t{};
    for (std::size_t c = 0; c < 256; ++c) t[c] = kByteKind[c] == kLetter || kByteKind[c] == kDigit;
    return t;
}
constexpr std::array<bool, 256> kNameByte = MakeNameBytes();

inline bool IsNameStart(TByte c) {
    return kByteKind[c] == kLetter;
}
inline bool IsNameByte(TByte c) {
    return kNameByte[c];
}
inline bool IsDigit(TByte c) {
    return c >= '0' && c <= '9';
}
inline bool IsHexDigit(TByte c) {
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
inline bool IsBinDigit(TByte c) {
    return c == '0' || c == '1';
}
inline bool IsOctDigit(TByte c) {
    return c >= '0' && c <= '7';
}
inline TByte LowerAscii(TByte c) {
    return c >= 'A' && c <= 'Z' ? static_cast<TByte>(c + ('a' - 'A')) : c;
}

// Keywords, compile-time constants and reserved type names, in lower case and sorted.
constexpr auto kKeywords = std::to_array<std::string_view>({
    "__class__",  "__dir__",    "__file__",      "__function__", "__halt_compiler",
    "__line__",   "__method__", "__namespace__", "__property__", "__trait__",
    "abstract",   "and",        "array",         "as",           "bool",
    "break",      "callable",   "case",          "catch",        "class",
    "clone",      "const",      "continue",      "declare",      "default",
    "die",        "do",         "echo",          "else",         "elseif",
    "empty",      "enddeclare", "endfor",        "endforeach",   "endif",
    "endswitch",  "endwhile",   "enum",          "eval",         "exit",
    "extends",    "false",      "final",         "finally",      "float",
    "fn",         "for",        "foreach",       "function",     "global",
    "goto",       "if",         "implements",    "include",      "include_once",
    "instanceof", "insteadof",  "int",           "interface",    "isset",
    "iterable",   "list",       "match",         "mixed",        "namespace",
    "never",      "new",        "null",          "object",       "or",
    "parent",     "print",      "private",       "protected",    "public",
    "readonly",   "require",    "require_once",  "return",       "self",
    "static",     "string",     "switch",        "throw",        "trait",
    "true",       "try",        "unset",         "use",          "var",
    "void",       "while",      "xor",           "yield",
});
static_assert(std::is_sorted(kKeywords.begin(), kKeywords.end()));

constexpr std::size_t MaxKeywordLength() {
    std::size_t n = 0;
    for (std::string_view k : kKeywords) n = std::max(n, k.size());
    return n;
}
constexpr std::size_t kMaxKeywordLength = MaxKeywordLength();

bool IsKeyword(const TByte* first, const TByte* last) {
    const auto n = static_cast<std::size_t>(last - first);
    if (n < 2 || n > kMaxKeywordLength) return false;
    char lower[kMaxKeywordLength];
    for (std::size_t i = 0; i < n; ++i) lower[i] = static_cast<char>(LowerAscii(first[i]));
    return std::binary_search(kKeywords.begin(), kKeywords.end(), std::string_view(lower, n));
}

const TByte* SkipName(const TByte* p, const TByte* end) {
    while (p < end && IsNameByte(*p)) ++p;
    return p;
}

const TByte* SkipBlanksInLine(const TByte* p, const TByte* end) {
    while (p < end && (*p == ' ' || *p == '\t')) ++p;
    return p;
}

// The first CR or LF at or after p, or end.
const TByte* FindLineBreak(const TByte* p, const TByte* end) {
    while (p < end && *p != '\n' && *p != '\r') ++p;
    return p;
}

// Past the line break at p (CR LF counts as one).
const TByte* SkipLineBreak(const TByte* p, const TByte* end) {
    if (*p == '\r' && end - p >= 2 && p[1] == '\n') return p + 2;
    return p + 1;
}

// Past the "*/" that closes a block comment whose body starts at p, or nullptr.
const TByte* FindCommentEnd(const TByte* p, const TByte* end) {
    while (p < end) {
        const void* star = std::memchr(p, '*', static_cast<std::size_t>(end - p));
        if (!star) return nullptr;
        p = static_cast<const TByte*>(star) + 1;
        if (p < end && *p == '/') return p + 1;
    }
    return nullptr;
}

// Past the quote that closes a string whose body starts at p, or nullptr.
const TByte* FindQuoteEnd(const TByte* p, const TByte* end, TByte quote) {
    while (p < end) {
        const TByte c = *p;
        if (c == quote) return p + 1;
        if (c == '\\') {
            if (end - p < 2) return nullptr;
            p += 2;
        } else {
            ++p;
        }
    }
    return nullptr;
}

// Digits of one base from p, with single "_" between two of them.
template <bool (*IsBaseDigit)(TByte)> const TByte* SkipDigits(const TByte* p, const TByte* end) {
    while (p < end) {
        if (IsBaseDigit(*p))
            ++p;
        else if (*p == '_' && end - p >= 2 && IsBaseDigit(p[1]))
            p += 2;
        else
            break;
    }
    return p;
}

// Past the number at p, which is a digit, or a "." with a digit after it.
const TByte* SkipNumber(const TByte* p, const TByte* end) {
    if (*p == '0' && end - p >= 3) {
        const TByte base = LowerAscii(p[1]);
        if (base == 'x' && IsHexDigit(p[2])) return SkipDigits<IsHexDigit>(p + 2, end);
        if (base == 'b' && IsBinDigit(p[2])) return SkipDigits<IsBinDigit>(p + 2, end);
        if (base == 'o' && IsOctDigit(p[2])) return SkipDigits<IsOctDigit>(p + 2, end);
    }
    p = SkipDigits<IsDigit>(p, end);
    if (p < end && *p == '.') p = SkipDigits<IsDigit>(p + 1, end);
    if (p < end && LowerAscii(*p) == 'e') {
        const TByte* q = p + 1;
        if (q < end && (*q == '+' || *q == '-')) ++q;
        if (q < end && IsDigit(*q)) p = SkipDigits<IsDigit>(q, end);
    }
    return p;
}

// If a heredoc or nowdoc opener "<<<" starts at p, the end of its label (`label` set) and the
// position past its line break; otherwise nullptr.
const TByte* MatchHeredocOpener(const TByte* p, const TByte* end, std::string_view& label) {
    const TByte* q = SkipBlanksInLine(p + 3, end);
    TByte quote = 0;
    if (q < end && (*q == '\'' || *q == '"')) quote = *q++;
    if (q >= end || !IsNameStart(*q)) return nullptr;
    const TByte* const name = q;
    q = SkipName(q, end);
    label =
        std::string_view(reinterpret_cast<const char*>(name), static_cast<std::size_t>(q - name));
    if (quote) {
        if (q >= end || *q != quote) return nullptr;
        ++q;
    }
    if (q >= end || (*q != '\n' && *q != '\r')) return nullptr;
    return SkipLineBreak(q, end);
}

// If the closing `label` stands at p, the position past it; otherwise nullptr. Compares no
// further than the first byte that differs, which comes at the latest at the line break.
const TByte* MatchClosingLabel(const TByte* p, const TByte* end, std::string_view label) {
    for (const char ch : label) {
        if (p == end || *p != static_cast<TByte>(ch)) return nullptr;
        ++p;
    }
    if (p < end && IsNameByte(*p)) return nullptr;
    return p;
}

} // namespace

std::int64_t TPhpTokenizer::InternLabel(std::string_view label) {
    if (const auto found = labelIndex_.find(label); found != labelIndex_.end())
        return found->second;
    if (labels_.size() >= kMaxLabels) return -1;
    const auto index = static_cast<std::uint32_t>(labels_.size());
    labels_.emplace_back(label);
    labelIndex_.emplace(labels_.back(), index);
    return index;
}

TLexState TPhpTokenizer::Classify(std::string_view text, TLexState state, TTokenClass* classes) {
    if (text.empty()) return state;

    std::uint32_t kind = kCode;
    std::uint32_t label = 0;
    if (state > 0) {
        const auto bits = static_cast<std::uint32_t>(state);
        kind = bits & kKindMask;
        label = bits >> kKindBits;
        const bool heredoc = kind == kHeredocLineStart || kind == kHeredocInLine;
        if (heredoc ? label >= labels_.size() : label != 0) {
            kind = kCode;
            label = 0;
        }
    }

    const TByte* const begin = reinterpret_cast<const TByte*>(text.data());
    const TByte* const end = begin + text.size();
    const TByte* p = begin;
    // Gives the bytes from p up to `to` the class `c`, and moves p there.
    const auto emit = [&](const TByte* to, TTokenClass c) {
        std::fill(classes + (p - begin), classes + (to - begin), c);
        p = to;
    };

    while (p < end) {
        switch (kind) {
        case kBlockComment: {
            const TByte* close = FindCommentEnd(p, end);
            emit(close ? close : end, TTokenClass::Comment);
            if (close) kind = kCode;
            break;
        }
        case kLineComment: {
            const TByte* eol = FindLineBreak(p, end);
            emit(eol, TTokenClass::Comment);
            if (eol < end) kind = kCode;
            break;
        }
        case kSingleQuoted:
        case kDoubleQuoted:
        case kBacktickQuoted: {
            const TByte quote = kind == kSingleQuoted ? '\'' : kind == kDoubleQuoted ? '"' : '`';
            const TByte* close = FindQuoteEnd(p, end, quote);
            emit(close ? close : end, TTokenClass::String);
            if (close) kind = kCode;
            break;
        }
        case kHeredocLineStart: {
            const TByte* q = SkipBlanksInLine(p, end);
            if (q == end) {
                emit(end, TTokenClass::String);
                break;
            }
            if (const TByte* after = MatchClosingLabel(q, end, labels_[label])) {
                emit(after, TTokenClass::String);
                kind = kCode;
                label = 0;
                break;
            }
            kind = kHeredocInLine;
            [[fallthrough]];
        }
        case kHeredocInLine: {
            const TByte* eol = FindLineBreak(p, end);
            if (eol == end) {
                emit(end, TTokenClass::String);
                break;
            }
            emit(SkipLineBreak(eol, end), TTokenClass::String);
            kind = kHeredocLineStart;
            break;
        }
        default: // kCode: tokens up to the first one that leaves code, or the end
            while (p < end && kind == kCode) {
                const TByte c = *p;
                switch (kByteKind[c]) {
                case kBlank: {
                    const TByte* q = p + 1;
                    while (q < end && kByteKind[*q] == kBlank) ++q;
                    emit(q, TTokenClass::Space);
                    break;
                }
                case kLetter: {
                    const TByte* q = SkipName(p + 1, end);
                    emit(q, IsKeyword(p, q) ? TTokenClass::ReservedWord : TTokenClass::Identifier);
                    break;
                }
                case kDigit:
                    emit(SkipNumber(p, end), TTokenClass::Number);
                    break;
                case kDot:
                    if (end - p >= 2 && IsDigit(p[1]))
                        emit(SkipNumber(p, end), TTokenClass::Number);
                    else
                        emit(p + 1, TTokenClass::Symbol);
                    break;
                case kPunct: {
                    const TByte* q = p + 1;
                    while (q < end && kByteKind[*q] == kPunct) ++q;
                    emit(q, TTokenClass::Symbol);
                    break;
                }
                case kDollar: {
                    const TByte* q = p + 1;
                    while (q < end && *q == '$') ++q;
                    if (q < end && IsNameStart(*q))
                        emit(SkipName(q + 1, end), TTokenClass::Variable);
                    else
                        emit(q, TTokenClass::Symbol);
                    break;
                }
                case kQuote:
                    emit(p + 1, TTokenClass::String);
                    kind = c == '\'' ? kSingleQuoted : c == '"' ? kDoubleQuoted : kBacktickQuoted;
                    break;
                case kSlash:
                    if (end - p >= 2 && (p[1] == '/' || p[1] == '*')) {
                        kind = p[1] == '/' ? kLineComment : kBlockComment;
                        emit(p + 2, TTokenClass::Comment);
                    } else {
                        emit(p + 1, TTokenClass::Symbol);
                    }
                    break;
                case kHash:
                    if (end - p >= 2 && p[1] == '[') {
                        emit(p + 2, TTokenClass::Symbol);
                    } else {
                        emit(p + 1, TTokenClass::Comment);
                        kind = kLineComment;
                    }
                    break;
                case kLess:
                    if (end - p >= 3 && p[1] == '<' && p[2] == '<') {
                        std::string_view name;
                        if (const TByte* body = MatchHeredocOpener(p, end, name)) {
                            const std::int64_t index = InternLabel(name);
                            if (index >= 0) {
                                emit(body, TTokenClass::String);
                                kind = kHeredocLineStart;
                                label = static_cast<std::uint32_t>(index);
                                break;
                            }
                        }
                        emit(p + 3, TTokenClass::Symbol);
                    } else if (end - p >= 2 && p[1] == '?') {
                        const bool php = end - p >= 5 && LowerAscii(p[2]) == 'p' &&
                                         LowerAscii(p[3]) == 'h' && LowerAscii(p[4]) == 'p' &&
                                         (end - p == 5 || !IsNameByte(p[5]));
                        emit(p + (php ? 5 : 2), TTokenClass::Symbol);
                    } else {
                        emit(p + 1, TTokenClass::Symbol);
                    }
                    break;
                default: { // kInvalid
                    const TByte* q = p + 1;
                    while (q < end && kByteKind[*q] == kInvalid) ++q;
                    emit(q, TTokenClass::InvalidSymbol);
                    break;
                }
                }
            }
            break;
        }
    }
    return Encode(kind, label);
}

} // namespace orvelin::php
