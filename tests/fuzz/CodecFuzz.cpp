// libFuzzer target for the codec's kernels: every fast kernel set the processor runs against
// the scalar one, both directions under every row, the detector, the UTF-8 validation and
// the count of unassigned bytes, on the input as one
// line; then the input mapped onto the bytes the ANSI form carries (ASCII and assigned
// bytes) must come back from a round trip through UTF-8. Outputs sit in buffers of exactly
// the room the kernels are promised, so that AddressSanitizer sees any write past it.
#include "codec/CodecKernels.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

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
    const orvelin::detail::TLineScan scan = scalar.scanThaiUtf8(in, n);
    const std::size_t size = scalar.ansiToUtf8Size(in, n);
    const bool valid = scalar.validUtf8(in, n);
    const std::size_t unassigned = scalar.countUnassigned(in, n);
    for (std::size_t row = 0; row < 6; ++row) {
        TOutput folded(n + kOutputSlack), expanded(size + kOutputSlack);
        const std::size_t foldedLength = scalar.utf8ToAnsi(in, n, row, folded.bytes.get());
        scalar.ansiToUtf8(in, n, row, expanded.bytes.get());
        for (const TCodecKernels* k : FastKernels()) {
            TOutput got(n + kOutputSlack);
            if (k->utf8ToAnsi(in, n, row, got.bytes.get()) != foldedLength ||
                std::memcmp(got.bytes.get(), folded.bytes.get(), foldedLength) != 0)
                Fail("decode", *k, row);
            if (k->ansiToUtf8Size(in, n) != size) Fail("encoded size", *k, row);
            TOutput gotUtf8(size + kOutputSlack);
            if (k->ansiToUtf8(in, n, row, gotUtf8.bytes.get()) != size ||
                std::memcmp(gotUtf8.bytes.get(), expanded.bytes.get(), size) != 0)
                Fail("encode", *k, row);
            if (row == 0 && k->scanThaiUtf8(in, n) != scan) Fail("detect", *k, row);
            if (row == 0 && k->validUtf8(in, n) != valid) Fail("UTF-8 validation", *k, row);
            if (row == 0 && k->countUnassigned(in, n) != unassigned)
                Fail("unassigned bytes", *k, row);
        }
    }
}

// The input with every byte the ANSI form cannot carry replaced by an assigned one.
std::vector<unsigned char> Carried(const unsigned char* in, std::size_t n) {
    std::vector<unsigned char> out(in, in + n);
    for (unsigned char& b : out) {
        if (b >= 0x80 && !orvelin::detail::IsAssignedAnsi(b))
            b = static_cast<unsigned char>(0xA1 + b % (0xDA - 0xA1 + 1));
    }
    return out;
}

void RoundTrip(const unsigned char* in, std::size_t n) {
    if (n == 0) return;
    const std::vector<unsigned char> line = Carried(in, n);
    const TCodecKernels& best = orvelin::detail::BestKernels();
    for (std::size_t row = 0; row < 6; ++row) {
        TOutput source(n); // exactly the line, for the encoder to read
        std::memcpy(source.bytes.get(), line.data(), n);
        const std::size_t size = best.ansiToUtf8Size(source.bytes.get(), n);
        TOutput utf8(size + kOutputSlack);
        best.ansiToUtf8(source.bytes.get(), n, row, utf8.bytes.get());
        TOutput exact(size == 0 ? 1 : size); // the line's UTF-8 form and no more
        std::memcpy(exact.bytes.get(), utf8.bytes.get(), size);
        TOutput back(size + kOutputSlack);
        if (best.utf8ToAnsi(exact.bytes.get(), size, row, back.bytes.get()) != n ||
            std::memcmp(back.bytes.get(), line.data(), n) != 0) {
            std::fprintf(stderr, "round trip lost bytes under row %zu (%s kernels)\n", row,
                         best.name);
            std::abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CompareWithScalar(data, size);
    RoundTrip(data, size);
    return 0;
}
