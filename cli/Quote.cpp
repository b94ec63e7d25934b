/*
 * Writes a name in the lightest of three forms that a shell reads back unchanged: bare, in '...',
 * or in $'...'. One pass over the bytes settles the form before anything is built.
 */
#include "cli/Quote.h"

#include "codec/LineKernels.h"

#include <cstdio>

namespace orvelin::conv {
namespace {

// On Windows the backslash is the path separator, no shell's escape: a path is printed as typed.
#ifdef _WIN32
constexpr std::string_view kPlainPunctuation = "%+,-./:=@_^\\";
#else
// Characters with a meaning to the shell, such as the space, '$', '*' and '~', are left out, so
// they force quotes.
constexpr std::string_view kPlainPunctuation = "%+,-./:=@_^";
#endif

bool Plain(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           kPlainPunctuation.find(static_cast<char>(c)) != std::string_view::npos ||
           c >= 0x80; // the bytes of UTF-8 characters, once the name is known to be UTF-8
}

bool Control(unsigned char c) {
    return c < 0x20 || c == 0x7F;
}

} // namespace

std::string Quote(std::string_view name) {
    const bool utf8 = ValidUtf8(name);
    // An empty name is never plain and comes out as ''. Invalid UTF-8 starts with `controls` set
    // and goes straight to $'...'.
    bool plain = !name.empty() && utf8, controls = !utf8;
    for (const char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        plain = plain && Plain(c);
        controls = controls || Control(c);
    }
    if (plain) return std::string(name);
    if (!controls) {
        std::string quoted = "'";
        for (const char ch : name) {
            // Nothing can be escaped inside '...', so the quote is closed, an escaped one added,
            // and a new one opened: it's becomes 'it'\''s'.
            if (ch == '\'')
                quoted += "'\\''";
            else
                quoted += ch;
        }
        return quoted + "'";
    }
    std::string quoted = "$'";
    for (const char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        switch (ch) {
        case '\n':
            quoted += "\\n";
            continue;
        case '\t':
            quoted += "\\t";
            continue;
        case '\\':
        case '\'':
            quoted += '\\';
            quoted += ch;
            continue;
        default:
            break;
        }
        if (Control(c) || (c >= 0x80 && !utf8)) {
            char octal[8];
            // Three digits every time, so a digit that follows in the name is not read as part of
            // the escape.
            std::snprintf(octal, sizeof octal, "\\%03o", c);
            quoted += octal;
        } else {
            quoted += ch;
        }
    }
    return quoted + "'";
}

} // namespace orvelin::conv
