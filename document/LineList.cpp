#include "LineList.h"

#include <cstring>

namespace orvelin {

void TLineList::Frame(std::string data) {
    text_ = std::move(data);
    spans_.clear();
    content_ = 0;
    const char* base = text_.data();
    const std::size_t n = text_.size();
    std::size_t i = 0;
    while (i < n) {
        std::size_t end = i;
        while (end < n && base[end] != '\r' && base[end] != '\n') ++end;
        spans_.push_back({i, end - i});
        content_ += end - i;
        i = end;
        if (i < n && base[i] == '\r') ++i;
        if (i < n && base[i] == '\n') ++i;
    }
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
