#include "ScriptCodec.h"

#include "CodecAppend.h"
#include "CodecKernels.h"

#include <cassert>
#include <cstring>

namespace orvelin {

const std::array<TScriptRow, 6> ScriptTable = detail::kScriptRows;

std::int32_t CurrentScript = 0;

namespace {

using detail::kOutputSlack;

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
    constexpr TNoCharacter keep = TNoCharacter::Keep;
    if (n <= (kStackBytes - kOutputSlack) / 3) {
        unsigned char buffer[kStackBytes];
        const std::size_t length = kernels.ansiToUtf8(Bytes(line), n, row, keep, buffer);
        out.append(reinterpret_cast<const char*>(buffer), length);
        return;
    }
    const std::size_t at = out.size();
    const std::size_t size = kernels.ansiToUtf8Size(Bytes(line), n, row, keep);
    out.resize(at + size + kOutputSlack);
    kernels.ansiToUtf8(Bytes(line), n, row, keep, Bytes(out, at));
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

namespace detail {

TThaiCount CountThaiAndInvalid(std::string_view line) {
    const unsigned char* in = Bytes(line);
    const std::size_t n = line.size();
    TThaiCount count;
    std::size_t i = 0;
    while (i < n) {
        if (in[i] < 0x80) {
            ++i;
            continue;
        }
        const std::size_t length = WellFormedLength(in + i, n - i);
        if (length == 0) {
            ++count.invalid;
            ++i;
            continue;
        }
        if (length == 3 && in[i] == 0xE0) {
            const unsigned b2 = in[i + 1], b3 = in[i + 2];
            count.thai += (b2 == 0xB8 && ((b3 >= 0x81 && b3 <= 0xBA) || b3 == 0xBF)) ||
                          (b2 == 0xB9 && b3 <= 0x9B);
        }
        i += length;
    }
    return count;
}

// Thai characters at least as many as the bytes that are no UTF-8: at once for a line of valid
// UTF-8, byte by byte only for a line with both, which real text seldom has.
bool ThaiOutnumbersInvalid(const TCodecKernels& k, std::string_view line) {
    if (k.validUtf8(Bytes(line), line.size())) return true;
    const TThaiCount count = CountThaiAndInvalid(line);
    return count.thai >= count.invalid;
}

// The scan for Thai runs first: most lines are ASCII, or TIS-620 without a hit, and are done
// then.
bool HasThaiUtf8(const TCodecKernels& k, std::string_view line) {
    return k.scanThaiUtf8(Bytes(line), line.size()) == TLineScan::Thai &&
           ThaiOutnumbersInvalid(k, line);
}

TOpenChoice JudgeOpenLine(const TCodecKernels& k, std::string_view line) {
    switch (k.scanThaiUtf8(Bytes(line), line.size())) {
    case TLineScan::Ascii:
        return TOpenChoice::Ascii;
    case TLineScan::Thai:
        return ThaiOutnumbersInvalid(k, line) ? TOpenChoice::AsRead : TOpenChoice::Encoded;
    case TLineScan::NoThai:
        break;
    }
    if (!k.validUtf8(Bytes(line), line.size())) return TOpenChoice::Encoded;
    return k.countUnassigned(Bytes(line), line.size()) > 0 ? TOpenChoice::AsRead
                                                           : TOpenChoice::EncodedUtf8;
}

bool KeepsLineAsRead(const TCodecKernels& k, std::string_view line) {
    const TOpenChoice choice = JudgeOpenLine(k, line);
    return choice == TOpenChoice::Ascii || choice == TOpenChoice::AsRead;
}

void AppendOpened(const TCodecKernels& k, std::size_t row, std::string_view line,
                  std::string& out) {
    if (KeepsLineAsRead(k, line))
        out.append(line);
    else
        AppendAnsiToUtf8(k, row, line, out);
}

std::size_t OpenedSize(const TCodecKernels& k, std::size_t row, std::string_view line) {
    return KeepsLineAsRead(k, line)
               ? line.size()
               : k.ansiToUtf8Size(Bytes(line), line.size(), row, TNoCharacter::Keep);
}

} // namespace detail

bool LineHasThaiUtf8(std::string_view line) {
    return detail::HasThaiUtf8(detail::BestKernels(), line);
}

bool OpenKeepsLineAsRead(std::string_view line) {
    return detail::KeepsLineAsRead(detail::BestKernels(), line);
}

std::size_t CurrentRow() {
    assert(CurrentScript >= 0 && CurrentScript < static_cast<std::int32_t>(ScriptTable.size()));
    return static_cast<std::size_t>(CurrentScript);
}

void ScriptUtf8ToAnsiAppend(std::size_t row, std::string_view line, std::string& out) {
    detail::AppendUtf8ToAnsi(detail::BestKernels(), row, line, out);
}

void ScriptAnsiToUtf8Append(std::size_t row, std::string_view line, std::string& out) {
    detail::AppendAnsiToUtf8(detail::BestKernels(), row, line, out);
}

void ScriptOpenLineAppend(std::size_t row, std::string_view line, std::string& out) {
    detail::AppendOpened(detail::BestKernels(), row, line, out);
}

void ScriptUtf8ToAnsiAppend(std::string_view line, std::string& out) {
    ScriptUtf8ToAnsiAppend(CurrentRow(), line, out);
}

void ScriptAnsiToUtf8Append(std::string_view line, std::string& out) {
    ScriptAnsiToUtf8Append(CurrentRow(), line, out);
}

void ScriptOpenLineAppend(std::string_view line, std::string& out) {
    ScriptOpenLineAppend(CurrentRow(), line, out);
}

std::size_t ScriptOpenLineSize(std::size_t row, std::string_view line) {
    return detail::OpenedSize(detail::BestKernels(), row, line);
}

std::size_t WellFormedUtf8Length(std::string_view bytes) {
    if (bytes.empty()) return 0;
    return detail::WellFormedLength(reinterpret_cast<const unsigned char*>(bytes.data()),
                                    bytes.size());
}

bool IsWellFormedUtf8(std::string_view bytes) {
    return detail::BestKernels().validUtf8(Bytes(bytes), bytes.size());
}

std::size_t UnassignedAnsiBytes(std::string_view line) {
    return detail::BestKernels().countUnassigned(Bytes(line), line.size());
}

bool AnsiByteHasCharacter(std::size_t row, unsigned char byte) {
    return !detail::IsNoCharacter(row, byte);
}

int AnsiByteOf(std::size_t row, char32_t cp) {
    if (cp < 0x80) return static_cast<int>(cp);
    const TScriptRow& r = ScriptTable[row];
    const char32_t blockStart = ((r.LeadByte & 0x0Fu) << 12) | ((r.SecondByteBase & 0x3Fu) << 6);
    if (cp > blockStart && cp - blockStart <= 0x5B &&
        detail::IsAssignedAnsi(static_cast<unsigned>(cp - blockStart) + 0xA0))
        return static_cast<int>(cp - blockStart) + 0xA0;
    if (row == detail::kWindowsRow)
        for (const detail::TWindowsExtra& e : detail::kWindowsExtras)
            if (e.codePoint == cp) return e.byte;
    return -1;
}

TOpenChoice ScriptOpenLineChoice(std::string_view line) {
    return detail::JudgeOpenLine(detail::BestKernels(), line);
}

std::size_t LostByFold(std::size_t row, std::string_view line) {
    // What the fold leaves out is what it writes nothing for: a character written takes one
    // byte per byte it stands for (as bytes) or one byte (as a byte of the form), so the
    // characters are walked and only those with no output counted.
    const unsigned char* p = Bytes(line);
    const std::size_t n = line.size();
    std::size_t lost = 0;
    for (std::size_t i = 0; i < n;) {
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        const std::size_t length = detail::WellFormedLength(p + i, n - i);
        if (length == 0) {
            ++i;
            continue;
        }
        unsigned char folded[4 + detail::kOutputSlack];
        lost += detail::ScalarKernels().utf8ToAnsi(p + i, length, row, folded) == 0 ? 1 : 0;
        i += length;
    }
    return lost;
}

void ScriptSwitchLineAppend(std::size_t from, std::size_t to, std::string_view line,
                            std::string& out) {
    const TScriptRow& a = ScriptTable[from];
    const TScriptRow& b = ScriptTable[to];
    const std::size_t n = line.size();
    std::size_t done = 0; // the bytes before this are in `out`
    for (std::size_t i = 0; i + 2 < n;) {
        const void* hit = std::memchr(line.data() + i, a.LeadByte, n - 2 - i);
        if (hit == nullptr) break;
        i = static_cast<std::size_t>(static_cast<const char*>(hit) - line.data());
        const auto* p = Bytes(line) + i;
        const unsigned d = (((p[1] & 1u) << 6) | (p[2] & 0x3Fu));
        if ((p[1] & ~1u) != a.SecondByteBase || (p[2] & 0xC0u) != 0x80 ||
            !detail::IsAssignedAnsi(d + 0xA0)) {
            ++i;
            continue;
        }
        out.append(line.substr(done, i - done));
        out += static_cast<char>(b.LeadByte);
        out += static_cast<char>(b.SecondByteBase | (d >> 6));
        out += static_cast<char>(0x80 | (d & 0x3F));
        i += 3;
        done = i;
    }
    out.append(line.substr(done));
}

std::size_t ScriptUtf8ToAnsiTo(std::size_t row, std::string_view line, char* out) {
    static_assert(kCodecSlack == detail::kOutputSlack);
    return detail::BestKernels().utf8ToAnsi(Bytes(line), line.size(), row,
                                            reinterpret_cast<unsigned char*>(out));
}

std::size_t ScriptAnsiToUtf8To(std::size_t row, std::string_view line, TNoCharacter bytes,
                               char* out) {
    return detail::BestKernels().ansiToUtf8(Bytes(line), line.size(), row, bytes,
                                            reinterpret_cast<unsigned char*>(out));
}

std::size_t ScriptAnsiToUtf8Size(std::size_t row, std::string_view line, TNoCharacter bytes) {
    return detail::BestKernels().ansiToUtf8Size(Bytes(line), line.size(), row, bytes);
}

} // namespace orvelin
