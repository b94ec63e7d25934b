// The line list: an ordered list of byte-string lines, held in one buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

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

// The line list: an ordered list of byte-string lines, kept as one buffer in which the lines
// follow each other separated by one LF (the form the editor control takes them in), with the
// offset of every line's end beside it.
class TLineList {
public:
    TLineList() = default;

    std::size_t Count() const { return ends_.size(); }
    std::string_view Line(std::size_t i) const {
        const std::size_t start = i == 0 ? 0 : ends_[i - 1] + 1;
        return {text_.data() + start, ends_[i] - start};
    }

    // Appends one line that `build` writes onto the end of the string it is handed (which it
    // must only append to). Saves a string per line where lines are made by a converter.
    template <class Build> void AppendBuilt(Build&& build) {
        if (!ends_.empty()) text_ += '\n';
        build(text_);
        ends_.push_back(text_.size());
    }

    // Makes room for `bytes` bytes of lines and separators. Room that is never written costs
    // address space only.
    void Reserve(std::size_t bytes) { text_.reserve(bytes); }

    // Removes every line and gives the memory back.
    void Clear();
    // Removes every line but keeps the room the buffers have, for lines to come.
    void Reuse() {
        text_.clear();
        ends_.clear();
    }

    // The lines, each followed by LF but the last: a line may itself hold LF only where a
    // converter made one.
    std::string_view JoinedByLf() const { return text_; }

private:
    std::string text_;
    std::vector<std::size_t> ends_; // offset just past each line
};

} // namespace orvelin
