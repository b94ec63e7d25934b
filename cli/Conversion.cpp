#include "Conversion.h"

#include "codec/ScriptCodec.h"
#include "document/LineList.h"

#include <cstring>
#include <stdexcept>

namespace orvelin::conv {
namespace {

// True when some byte of the line is 0x80 or above; eight bytes at a time.
bool HasHighByte(std::string_view line) {
    const char* p = line.data();
    std::size_t n = line.size();
    constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
    while (n >= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        if (word & kHigh) return true;
        p += 8;
        n -= 8;
    }
    while (n > 0) {
        if (static_cast<unsigned char>(*p) >= 0x80) return true;
        ++p;
        --n;
    }
    return false;
}

void NoteLossy(TConversionReport& report, std::size_t lineNumber) {
    if (report.lossyLines.size() < TConversionReport::kListedLines)
        report.lossyLines.push_back(lineNumber);
    ++report.lossyLineCount;
}

} // namespace

TConverter::TConverter(TTarget target, TEol eol, std::int32_t scriptRow)
    : target_(target), eol_(eol), row_(scriptRow) {
    if (scriptRow < 0 || scriptRow >= static_cast<std::int32_t>(ScriptTable.size()))
        throw std::out_of_range("script row");
    lead_ = ScriptTable[static_cast<std::size_t>(scriptRow)].LeadByte;

    // What the codec does with each single byte, asked of the codec itself: what the encoder
    // makes of it, and which three-byte sequences are the row's characters (those the encoder
    // makes of a byte and the decoder folds back into it).
    if (CurrentScript != row_) CurrentScript = row_;
    for (int b = 0; b < 256; ++b) {
        const char byte = static_cast<char>(b);
        const std::string_view one(&byte, 1);
        const std::string encoded = ScriptAnsiToUtf8(one);
        if (encoded.size() > 3) throw std::logic_error("the encoder makes more than three bytes");
        TEncoded& e = encoded_[static_cast<std::size_t>(b)];
        e.size = static_cast<std::uint8_t>(encoded.size());
        std::memcpy(e.bytes, encoded.data(), encoded.size());
        encodedSize_[static_cast<std::size_t>(b)] = e.size;
        if (encoded.size() == 3 && static_cast<std::uint8_t>(encoded[0]) == lead_ &&
            ScriptUtf8ToAnsi(encoded) == one) {
            rowCharacter_.set(static_cast<std::size_t>(static_cast<std::uint8_t>(encoded[1])) << 8 |
                              static_cast<std::uint8_t>(encoded[2]));
        }
    }
}

void TConverter::Convert(std::string_view in, std::string& out, TConversionReport& report) {
    if (CurrentScript != row_) CurrentScript = row_; // only read while it is this row
    report = {};
    out.clear();

    std::string_view work = in;
    if (eol_ != TEol::Keep) {
        // The lines are the same with any breaks, and the codec copies CR and LF, so the breaks
        // are rewritten first and the result converted as it stands.
        const TLineBreak wanted = eol_ == TEol::CrLf ? TLineBreak::CrLf : TLineBreak::Lf;
        const std::string_view bytes = LineBreakBytes(wanted);
        normalized_.clear();
        normalized_.reserve(in.size() + in.size() / 16 + 2);
        ForEachLine(in, [&](std::string_view line, TLineBreak brk) {
            normalized_.append(line).append(bytes);
            if (brk != wanted) ++report.breaksChanged;
        });
        work = normalized_;
    }

    out.reserve(target_ == TTarget::Utf8 ? work.size() + work.size() / 2 : work.size());
    if (target_ == TTarget::Utf8)
        ToUtf8(work, out, report);
    else
        ToAnsi(work, out, report);
    report.changed = std::string_view(out) != in;
}

bool TConverter::EncodesToItself(std::string_view line) const {
    std::size_t at = 0;
    for (char ch : line) {
        const TEncoded& e = encoded_[static_cast<unsigned char>(ch)];
        if (at + e.size > line.size() || std::memcmp(line.data() + at, e.bytes, e.size) != 0)
            return false;
        at += e.size;
    }
    return at == line.size();
}

void TConverter::ToUtf8(std::string_view in, std::string& out, TConversionReport& report) const {
    // Runs of lines that are copied alternate with runs that are encoded; a line of ASCII alone
    // comes out the same either way and joins the run it is in.
    const char* base = in.data();
    bool encodeRun = false;
    std::size_t runStart = 0;
    auto flush = [&](std::size_t end) {
        if (end == runStart) return;
        const std::string_view run(base + runStart, end - runStart);
        if (encodeRun)
            out += ScriptAnsiToUtf8(run);
        else
            out.append(run);
        runStart = end;
    };
    ForEachLine(in, [&](std::string_view line, TLineBreak) {
        const std::size_t number = ++report.lines;
        if (!HasHighByte(line)) return;
        const bool encode = !LineHasThaiUtf8(line);
        if (encode) {
            // The encoder works byte by byte, so the output's length is known from the line;
            // only a line whose length comes out the same, with drops making up for
            // expansions, needs comparing.
            std::size_t dropped = 0, size = 0;
            for (char ch : line) {
                const std::uint8_t n = encodedSize_[static_cast<unsigned char>(ch)];
                size += n;
                dropped += n == 0;
            }
            report.linesConverted += size != line.size() || !EncodesToItself(line);
            if (dropped > 0) {
                report.bytesDropped += dropped;
                NoteLossy(report, number);
            }
        }
        if (encode != encodeRun) {
            flush(static_cast<std::size_t>(line.data() - base));
            encodeRun = encode;
        }
    });
    flush(in.size());
}

void TConverter::ToAnsi(std::string_view in, std::string& out, TConversionReport& report) const {
    // The decoder folds a lead byte with the two bytes after it, so a whole run of lines folds as
    // its lines one by one do, unless a line's last sequence reaches past its end: such a line
    // is folded alone, since the sequence ends with the line and must not take its break.
    const char* base = in.data();
    std::size_t runStart = 0;
    auto flush = [&](std::size_t end) {
        if (end == runStart) return;
        out += ScriptUtf8ToAnsi(std::string_view(base + runStart, end - runStart));
        runStart = end;
    };
    ForEachLine(in, [&](std::string_view line, TLineBreak brk) {
        const std::size_t number = ++report.lines;
        if (!HasHighByte(line)) return;
        const auto* p = reinterpret_cast<const std::uint8_t*>(line.data());
        const std::size_t n = line.size();
        std::size_t foreign = 0;
        bool folds = false, cut = false;
        for (std::size_t i = 0; i < n;) {
            if (p[i] == lead_) {
                folds = true;
                if (i + 3 > n) {
                    cut = true;
                    foreign += n - i;
                    break;
                }
                if (!rowCharacter_.test(static_cast<std::size_t>(p[i + 1]) << 8 | p[i + 2]))
                    foreign += 3;
                i += 3;
            } else {
                foreign += p[i] >= 0x80;
                ++i;
            }
        }
        if (foreign > 0) {
            report.foreignBytes += foreign;
            NoteLossy(report, number);
        }
        if (!cut) {
            report.linesConverted += folds; // three bytes into one
            return;
        }
        const std::size_t start = static_cast<std::size_t>(line.data() - base);
        flush(start);
        const std::string folded = ScriptUtf8ToAnsi(line);
        report.linesConverted += folded != line;
        out += folded;
        out += LineBreakBytes(brk);
        runStart = start + n + LineBreakBytes(brk).size();
    });
    flush(in.size());
}

} // namespace orvelin::conv
