#include "LineList.h"

#include <cstring>

namespace orvelin {

std::string_view LineBreakBytes(TLineBreak brk) {
    switch (brk) {
    case TLineBreak::CrLf:
        return "\r\n";
    case TLineBreak::Lf:
        return "\n";
    case TLineBreak::Cr:
        return "\r";
    case TLineBreak::None:
        break;
    }
    return {};
}

void TLineList::Frame(std::string data) {
    text_ = std::move(data);
    ends_.clear();
    // Each line moves down over the breaks before it, which become single LFs; the writing end
    // never overtakes the reading end.
    char* base = text_.data();
    std::size_t out = 0;
    ForEachLine(text_, [&](std::string_view line, TLineBreak) {
        if (!ends_.empty()) base[out++] = '\n';
        std::memmove(base + out, line.data(), line.size());
        out += line.size();
        ends_.push_back(out);
    });
    text_.resize(out);
}

void TLineList::Append(std::string_view line) {
    if (!ends_.empty()) text_ += '\n';
    text_.append(line);
    ends_.push_back(text_.size());
}

void TLineList::Clear() {
    std::string().swap(text_);
    std::vector<std::size_t>().swap(ends_);
}

std::string TLineList::JoinCrLf() const {
    std::string out;
    out.resize(ContentSize() + 2 * Count());
    char* o = out.data();
    for (std::size_t i = 0; i < Count(); ++i) {
        const std::string_view line = Line(i);
        std::memcpy(o, line.data(), line.size());
        o += line.size();
        *o++ = '\r';
        *o++ = '\n';
    }
    return out;
}

} // namespace orvelin
