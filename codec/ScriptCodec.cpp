#include "codec/ScriptCodec.h"

#include "codec/CodecKernels.h"
#include "codec/LineKernels.h"

#include <cassert>
#include <cstring>

namespace orvelin {

const std::array<TScriptRow, 6> ScriptTable = detail::kScriptRows;

std::int32_t CurrentScript = 0;

namespace {

const unsigned char* Bytes(std::string_view line) {
    return reinterpret_cast<const unsigned char*>(line.data());
}

unsigned char* Bytes(char* out) {
    return reinterpret_cast<unsigned char*>(out);
}

const detail::TCodecKernels& Best() {
    return detail::BestKernels();
}

} // namespace

// ---- The kernels under the best set ----

std::size_t Utf8ToAnsi(std::size_t row, std::string_view in, char* out) {
    return Best().utf8ToAnsi(Bytes(in), in.size(), row, Bytes(out));
}

std::size_t AnsiToUtf8(std::size_t row, std::string_view in, TNoCharacter mode, char* out) {
    return Best().ansiToUtf8(Bytes(in), in.size(), row, mode, Bytes(out));
}

std::size_t AnsiToUtf8Length(std::size_t row, std::string_view in, TNoCharacter mode) {
    return Best().ansiToUtf8Length(Bytes(in), in.size(), row, mode);
}

std::size_t AnsiToUtf8Room(std::size_t row, std::string_view in, TNoCharacter mode) {
    constexpr std::size_t kShortLine =
        320; // three times it and the slack fit AppendWritten's stack
    return in.size() <= kShortLine ? 3 * in.size() : AnsiToUtf8Length(row, in, mode);
}

std::size_t SwitchRow(std::size_t from, std::size_t to, std::string_view in, char* out) {
    const TScriptRow& a = ScriptTable[from];
    const TScriptRow& b = ScriptTable[to];
    const std::size_t n = in.size();
    char* o = out;
    std::size_t done = 0; // the bytes before this are written
    const auto copy = [&](std::size_t until) {
        if (until == done) return;
        std::memcpy(o, in.data() + done, until - done);
        o += until - done;
    };
    for (std::size_t i = 0; i + 2 < n;) {
        const void* hit = std::memchr(in.data() + i, a.LeadByte, n - 2 - i);
        if (hit == nullptr) break;
        i = static_cast<std::size_t>(static_cast<const char*>(hit) - in.data());
        const auto* p = Bytes(in) + i;
        const unsigned d = (((p[1] & 1u) << 6) | (p[2] & 0x3Fu));
        if ((p[1] & ~1u) != a.SecondByteBase || (p[2] & 0xC0u) != 0x80 ||
            !detail::IsAssignedAnsi(d + 0xA0)) {
            ++i;
            continue;
        }
        copy(i);
        *o++ = static_cast<char>(b.LeadByte);
        *o++ = static_cast<char>(b.SecondByteBase | (d >> 6));
        *o++ = static_cast<char>(0x80 | (d & 0x3F));
        i += 3;
        done = i;
    }
    copy(n);
    return static_cast<std::size_t>(o - out);
}

bool ValidAscii(std::string_view in) {
    return Best().validAscii(Bytes(in), in.size());
}

bool ValidUtf8(std::string_view in) {
    return Best().validUtf8(Bytes(in), in.size());
}

std::size_t Utf8CharacterLength(std::string_view in) {
    if (in.empty()) return 0;
    return detail::WellFormedLength(Bytes(in), in.size());
}

TLineScan ScanThaiUtf8(std::string_view in) {
    return Best().scanThaiUtf8(Bytes(in), in.size());
}

std::size_t CountUnassigned(std::string_view in) {
    return Best().countUnassigned(Bytes(in), in.size());
}

std::size_t CountLostByFold(std::size_t row, std::string_view in) {
    // What the fold leaves out is what it writes nothing for: a character written takes one
    // byte per byte it stands for (as bytes) or one byte (as a byte of the form), so the
    // characters are walked and only those with no output counted.
    const unsigned char* p = Bytes(in);
    const std::size_t n = in.size();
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

// ---- The public names under the current row ----

std::size_t CurrentRow() {
    assert(CurrentScript >= 0 && CurrentScript < static_cast<std::int32_t>(ScriptTable.size()));
    return static_cast<std::size_t>(CurrentScript);
}

std::string ScriptUtf8ToAnsi(std::string_view line) {
    const std::size_t row = CurrentRow();
    std::string out;
    AppendWritten(out, line.size(), [&](char* at) { return Utf8ToAnsi(row, line, at); });
    return out;
}

std::string ScriptAnsiToUtf8(std::string_view line) {
    const std::size_t row = CurrentRow();
    constexpr TNoCharacter kKeep = TNoCharacter::Keep;
    std::string out;
    AppendWritten(out, AnsiToUtf8Room(row, line, kKeep),
                  [&](char* at) { return AnsiToUtf8(row, line, kKeep, at); });
    return out;
}

namespace detail {

TThaiCount CountThaiAndInvalid(std::string_view line) {
    const unsigned char* p = Bytes(line);
    const std::size_t n = line.size();
    TThaiCount count;
    std::size_t i = 0;
    while (i < n) {
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        const std::size_t length = WellFormedLength(p + i, n - i);
        if (length == 0) {
            ++count.invalid;
            ++i;
            continue;
        }
        if (length == 3 && p[i] == 0xE0) {
            const unsigned b2 = p[i + 1], b3 = p[i + 2];
            count.thai += (b2 == 0xB8 && ((b3 >= 0x81 && b3 <= 0xBA) || b3 == 0xBF)) ||
                          (b2 == 0xB9 && b3 <= 0x9B);
        }
        i += length;
    }
    return count;
}

// Thai characters at least as many as the bytes that are no UTF-8: at once for a line of valid
// UTF-8, byte by byte only for a line with both, which real text seldom has. The scan for Thai
// runs first: most lines are ASCII, or TIS-620 without a hit, and are done then.
bool HasThaiUtf8(const TCodecKernels& k, std::string_view line) {
    if (k.scanThaiUtf8(Bytes(line), line.size()) != TLineScan::Thai) return false;
    if (k.validUtf8(Bytes(line), line.size())) return true;
    const TThaiCount count = CountThaiAndInvalid(line);
    return count.thai >= count.invalid;
}

} // namespace detail

bool LineHasThaiUtf8(std::string_view line) {
    return detail::HasThaiUtf8(Best(), line);
}

} // namespace orvelin
