// The kernel sets this processor runs: the scalar one always, SSE2 and AVX2 where present.
#pragma once

#include "codec/CodecKernels.h"

#include <vector>

namespace orvelin::test {

inline std::vector<const detail::TCodecKernels*> Kernels() {
    std::vector<const detail::TCodecKernels*> sets = {&detail::ScalarKernels()};
    if (const detail::TCodecKernels* k = detail::Sse2Kernels()) sets.push_back(k);
    if (const detail::TCodecKernels* k = detail::Avx2Kernels()) sets.push_back(k);
    return sets;
}

} // namespace orvelin::test
