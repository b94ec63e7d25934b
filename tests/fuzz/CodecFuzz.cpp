// libFuzzer target for the codec's kernels: every fast kernel set the processor runs against
// the scalar one, both directions under every row (the encoder keeping and leaving out bytes
// without a character), the detector, the ASCII and UTF-8 validations and the count of
// unassigned bytes, on the input as one line; the grid's public kernels against the scalar
// set too, and the switch between every two rows; then the input must come back from a round
// trip through UTF-8 that keeps those bytes. Outputs sit in buffers of exactly the room the
// kernels are promised, so that AddressSanitizer sees any write past it.
#include "codec/CodecKernels.h"
#include "codec/LineKernels.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

using orvelin::TNoCharacter;
using orvelin::detail::kOutputSlack;
using orvelin::detail::TCodecKernels;

struct TOutput {
    explicit TOutput(std::size_t room) : bytes(new unsigned char[room]) {}
    std::unique_ptr<unsigned char[]> bytes;
};

[[noreturn]] void Fail(const char* what, const TCodecKernels& k, std::size_t row) {
    std::fprintf(stderr, "%s: %s kernels differ from the scalar ones under row %zu\n", what, k.name,
                 row);
    std::abort();
}

const std::vector<const TCodecKernels*>& FastKernels() {
    static const std::vector<const TCodecKernels*> sets = [] {
        std::vector<const TCodecKernels*> found;
        if (const TCodecKernels* k = orvelin::detail::Sse2Kernels()) found.push_back(k);
        if (const TCodecKernels* k = orvelin::detail::Avx2Kernels()) found.push_back(k);
        return found;
    }();
    return sets;
}

void CompareWithScalar(const unsigned char* in, std::size_t n) {
    const TCodecKernels& scalar = orvelin::detail::ScalarKernels();
    const orvelin::TLineScan scan = scalar.scanThaiUtf8(in, n);
    const bool ascii = scalar.validAscii(in, n);
    const bool valid = scalar.validUtf8(in, n);
    const std::size_t unassigned = scalar.countUnassigned(in, n);
    for (std::size_t row = 0; row < 6; ++row) {
        TOutput folded(n + kOutputSlack);
        const std::size_t foldedLength = scalar.utf8ToAnsi(in, n, row, folded.bytes.get());
        for (const TCodecKernels* k : FastKernels()) {
            TOutput got(n + kOutputSlack);
            if (k->utf8ToAnsi(in, n, row, got.bytes.get()) != foldedLength ||
                std::memcmp(got.bytes.get(), folded.bytes.get(), foldedLength) != 0)
                Fail("decode", *k, row);
            for (const TNoCharacter bytes : {TNoCharacter::Keep, TNoCharacter::Drop}) {
                const std::size_t size = scalar.ansiToUtf8Length(in, n, row, bytes);
                TOutput expanded(size + kOutputSlack), gotUtf8(size + kOutputSlack);
                scalar.ansiToUtf8(in, n, row, bytes, expanded.bytes.get());
                if (k->ansiToUtf8Length(in, n, row, bytes) != size) Fail("encoded size", *k, row);
                if (k->ansiToUtf8(in, n, row, bytes, gotUtf8.bytes.get()) != size ||
                    std::memcmp(gotUtf8.bytes.get(), expanded.bytes.get(), size) != 0)
                    Fail("encode", *k, row);
            }
            if (row == 0 && k->scanThaiUtf8(in, n) != scan) Fail("detect", *k, row);
            if (row == 0 && k->validAscii(in, n) != ascii) Fail("ASCII validation", *k, row);
            if (row == 0 && k->validUtf8(in, n) != valid) Fail("UTF-8 validation", *k, row);
            if (row == 0 && k->countUnassigned(in, n) != unassigned)
                Fail("unassigned bytes", *k, row);
        }
    }
}

// The public kernels, each taking its row, give what the scalar set gives; the switch from a
// row to another keeps the length, and back again gives the line where it held no character
// of the row switched to.
void CompareGrid(const unsigned char* in, std::size_t n) {
    const TCodecKernels& scalar = orvelin::detail::ScalarKernels();
    const std::string_view line(reinterpret_cast<const char*>(in), n);
    if (orvelin::ValidAscii(line) != scalar.validAscii(in, n) ||
        orvelin::ValidUtf8(line) != scalar.validUtf8(in, n) ||
        orvelin::ScanThaiUtf8(line) != scalar.scanThaiUtf8(in, n) ||
        orvelin::CountUnassigned(line) != scalar.countUnassigned(in, n))
        Fail("the grid's tests", orvelin::detail::BestKernels(), 0);
    for (std::size_t row = 0; row < 6; ++row) {
        TOutput want(n + kOutputSlack), got(n + kOutputSlack);
        const std::size_t length = scalar.utf8ToAnsi(in, n, row, want.bytes.get());
        if (orvelin::Utf8ToAnsi(row, line, reinterpret_cast<char*>(got.bytes.get())) != length ||
            std::memcmp(got.bytes.get(), want.bytes.get(), length) != 0)
            Fail("the grid's fold", orvelin::detail::BestKernels(), row);
        const std::size_t size = scalar.ansiToUtf8Length(in, n, row, TNoCharacter::Keep);
        if (orvelin::AnsiToUtf8Length(row, line, TNoCharacter::Keep) != size ||
            orvelin::AnsiToUtf8Room(row, line, TNoCharacter::Keep) < size)
            Fail("the grid's encoded length", orvelin::detail::BestKernels(), row);
        for (std::size_t to = 0; to < 6; ++to) {
            const auto switched = [&](std::size_t a, std::size_t b, std::string_view bytes) {
                std::string out(bytes.size() + kOutputSlack, '\0');
                if (orvelin::SwitchRow(a, b, bytes, out.data()) != bytes.size())
                    Fail("switch length", scalar, a);
                out.resize(bytes.size());
                return out;
            };
            const std::string moved = switched(row, to, line);
            if (to == row ? moved != line
                          : switched(to, row, line) == line && switched(to, row, moved) != line)
                Fail("switch and back", scalar, row);
        }
    }
}

// Any bytes read as the ANSI form, the bytes without a character kept, fold back to themselves
// under every row.
void RoundTrip(const unsigned char* in, std::size_t n) {
    if (n == 0) return;
    const TCodecKernels& best = orvelin::detail::BestKernels();
    for (std::size_t row = 0; row < 6; ++row) {
        TOutput source(n); // exactly the line, for the encoder to read
        std::memcpy(source.bytes.get(), in, n);
        const std::size_t size =
            best.ansiToUtf8Length(source.bytes.get(), n, row, TNoCharacter::Keep);
        TOutput utf8(size + kOutputSlack);
        best.ansiToUtf8(source.bytes.get(), n, row, TNoCharacter::Keep, utf8.bytes.get());
        TOutput exact(size == 0 ? 1 : size); // the line's UTF-8 form and no more
        std::memcpy(exact.bytes.get(), utf8.bytes.get(), size);
        TOutput back(size + kOutputSlack);
        if (best.utf8ToAnsi(exact.bytes.get(), size, row, back.bytes.get()) != n ||
            std::memcmp(back.bytes.get(), in, n) != 0) {
            std::fprintf(stderr, "round trip lost bytes under row %zu (%s kernels)\n", row,
                         best.name);
            std::abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CompareWithScalar(data, size);
    CompareGrid(data, size);
    RoundTrip(data, size);
    return 0;
}
