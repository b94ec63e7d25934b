// The line list: an ordered list of byte-string lines, held in one buffer.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace orvelin {

class TLineList {
public:
    TLineList() = default;

    // Replaces the content with the lines of `data`, cut at CR LF, a lone LF or a lone CR. A
    // break at the very end ends the last line without starting an empty one; LF CR is two
    // breaks. No line holds a CR or an LF; every other byte, NUL included, is content.
    void Frame(std::string data);

    std::size_t Count() const { return spans_.size(); }
    std::string_view Line(std::size_t i) const {
        return {text_.data() + spans_[i].start, spans_[i].length};
    }

    void Append(std::string_view line);
    void Clear();

    // Every line followed by CR LF; nothing at all for no lines.
    std::string JoinCrLf() const;

    // Bytes of all lines together, breaks not counted.
    std::size_t ContentSize() const { return content_; }

private:
    struct Span {
        std::size_t start;
        std::size_t length;
    };
    std::string text_; // the lines' bytes, possibly with the breaks they were framed from
    std::vector<Span> spans_;
    std::size_t content_ = 0;
};

} // namespace orvelin
