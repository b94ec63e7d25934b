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
    spans_.clear();
    content_ = 0;
    const char* base = text_.data();
    ForEachLine(text_, [&](std::string_view line, TLineBreak) {
        spans_.push_back({static_cast<std::size_t>(line.data() - base), line.size()});
        content_ += line.size();
    });
}

void TLineList::Append(std::string_view line) {
    spans_.push_back({text_.size(), line.size()});
    text_.append(line);
    content_ += line.size();
}

void TLineList::Clear() {
    text_.clear();
    spans_.clear();
    content_ = 0;
}

std::string TLineList::JoinCrLf() const {
    std::string out;
    out.resize(content_ + 2 * spans_.size());
    char* o = out.data();
    for (const Span& s : spans_) {
        std::memcpy(o, text_.data() + s.start, s.length);
        o += s.length;
        *o++ = '\r';
        *o++ = '\n';
    }
    return out;
}

} // namespace orvelin
