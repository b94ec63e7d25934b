#include "ScriptCodec.h"

#include "CodecAppend.h"
#include "CodecKernels.h"

#include <cassert>

namespace orvelin {

const std::array<TScriptRow, 6> ScriptTable = detail::kScriptRows;

std::int32_t CurrentScript = 0;

namespace {

using detail::kOutputSlack;

std::size_t CurrentRow() {
    assert(CurrentScript >= 0 && CurrentScript < static_cast<std::int32_t>(ScriptTable.size()));
    return static_cast<std::size_t>(CurrentScript);
}

const unsigned char* Bytes(std::string_view line) {
    return reinterpret_cast<const unsigned char*>(line.data());
}

unsigned char* Bytes(std::string& s, std::size_t at) {
    return reinterpret_cast<unsigned char*>(s.data()) + at;
}

// A line whose result surely fits here is worked on the stack and copied out once, which
// saves zero-filling the room for it and, for the encoder, the pass that measures it.
constexpr std::size_t kStackBytes = 1024;

} // namespace

namespace detail {

// Longer lines get room in place for the whole input (folding never lengthens a line) plus
// the kernels' slack, and are cut to their length after.
void AppendUtf8ToAnsi(const TCodecKernels& kernels, std::size_t row, std::string_view line,
                      std::string& out) {
    const std::size_t n = line.size();
    if (n <= kStackBytes - kOutputSlack) {
        unsigned char buffer[kStackBytes];
        const std::size_t length = kernels.utf8ToAnsi(Bytes(line), n, row, buffer);
        out.append(reinterpret_cast<const char*>(buffer), length);
        return;
    }
    const std::size_t at = out.size();
    out.resize(at + n + kOutputSlack);
    out.resize(at + kernels.utf8ToAnsi(Bytes(line), n, row, Bytes(out, at)));
}

// Longer lines are measured exactly first rather than given three times their length, so that
// a long ASCII line never holds room for three times its size.
void AppendAnsiToUtf8(const TCodecKernels& kernels, std::size_t row, std::string_view line,
                      std::string& out) {
    const std::size_t n = line.size();
    if (n <= (kStackBytes - kOutputSlack) / 3) {
        unsigned char buffer[kStackBytes];
        const std::size_t length = kernels.ansiToUtf8(Bytes(line), n, row, buffer);
        out.append(reinterpret_cast<const char*>(buffer), length);
        return;
    }
    const std::size_t at = out.size();
    const std::size_t size = kernels.ansiToUtf8Size(Bytes(line), n);
    out.resize(at + size + kOutputSlack);
    kernels.ansiToUtf8(Bytes(line), n, row, Bytes(out, at));
    out.resize(at + size);
}

} // namespace detail

std::string ScriptUtf8ToAnsi(std::string_view line) {
    std::string out;
    detail::AppendUtf8ToAnsi(detail::BestKernels(), CurrentRow(), line, out);
    return out;
}

std::string ScriptAnsiToUtf8(std::string_view line) {
    std::string out;
    detail::AppendAnsiToUtf8(detail::BestKernels(), CurrentRow(), line, out);
    return out;
}

bool LineHasThaiUtf8(std::string_view line) {
    return detail::BestKernels().scanThaiUtf8(Bytes(line), line.size()) == detail::TLineScan::Thai;
}

void ScriptUtf8ToAnsiAppend(std::string_view line, std::string& out) {
    detail::AppendUtf8ToAnsi(detail::BestKernels(), CurrentRow(), line, out);
}

void ScriptAnsiToUtf8Append(std::string_view line, std::string& out) {
    detail::AppendAnsiToUtf8(detail::BestKernels(), CurrentRow(), line, out);
}

// An ASCII line is its own encoding, so the one scan that looks for Thai also spares the
// encoder most lines of source code.
void ScriptOpenLineAppend(std::string_view line, std::string& out) {
    const detail::TCodecKernels& k = detail::BestKernels();
    if (k.scanThaiUtf8(Bytes(line), line.size()) == detail::TLineScan::NoThai)
        detail::AppendAnsiToUtf8(k, CurrentRow(), line, out);
    else
        out.append(line);
}

std::size_t ScriptOpenLineSize(std::string_view line) {
    const detail::TCodecKernels& k = detail::BestKernels();
    if (k.scanThaiUtf8(Bytes(line), line.size()) == detail::TLineScan::NoThai)
        return k.ansiToUtf8Size(Bytes(line), line.size());
    return line.size();
}

} // namespace orvelin
