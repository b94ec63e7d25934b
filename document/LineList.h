// The lines of a text: the breaks that end them, and the walk that cuts a text into them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace orvelin {

// The break that ends a line: None only for a last line that has none.
enum class TLineBreak : std::uint8_t { None, CrLf, Lf, Cr };

// The bytes of a break: "", "\r\n", "\n" or "\r".
std::string_view LineBreakBytes(TLineBreak brk);

// Calls onLine(line, brk) for every line of `data`, in order. Lines are cut at CR LF, a lone LF
// or a lone CR; a break at the very end ends the last line without starting an empty one, and
// LF CR is two breaks. No line holds a CR or an LF; every other byte, NUL included, is content.
// Each line followed by the bytes of its break gives `data` back.
template <class OnLine> void ForEachLine(std::string_view data, OnLine&& onLine) {
    const char* const begin = data.data();
    const char* const end = begin + data.size();
    // The next CR and the next LF at or after p (end when there is none), each searched for
    // again only once p has passed it: each search reads every byte once at most, whatever the
    // mix of breaks.
    auto next = [end](const char* from, char ch) {
        const void* hit =
            from < end ? std::memchr(from, ch, static_cast<std::size_t>(end - from)) : nullptr;
        return hit ? static_cast<const char*>(hit) : end;
    };
    const char* p = begin;
    const char* cr = next(p, '\r');
    const char* lf = next(p, '\n');
    while (p < end) {
        if (cr < p) cr = next(p, '\r');
        if (lf < p) lf = next(p, '\n');
        const char* stop = cr < lf ? cr : lf;
        const std::string_view line(p, static_cast<std::size_t>(stop - p));
        TLineBreak brk = TLineBreak::None;
        p = stop;
        if (p < end && *p == '\r') {
            ++p;
            brk = TLineBreak::Cr;
        }
        if (p < end && *p == '\n') {
            ++p;
            brk = brk == TLineBreak::Cr ? TLineBreak::CrLf : TLineBreak::Lf;
        }
        onLine(line, brk);
    }
}

} // namespace orvelin
