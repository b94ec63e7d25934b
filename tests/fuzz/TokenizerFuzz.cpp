// The PHP tokenizer on any bytes: every byte gets a valid class, and classifying the text whole
// or line by line (carrying the state) gives the same classes and the same final state.
#include "php/PhpTokenizer.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

using orvelin::php::TTokenClass;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<TTokenClass> whole(size), pieces(size);
    orvelin::php::TPhpTokenizer a, b;
    const orvelin::php::TLexState end = a.Classify(text, orvelin::php::kStart, whole.data());
    for (TTokenClass c : whole) {
        if (static_cast<int>(c) >= orvelin::php::kTokenClassCount) std::abort();
    }
    // Line by line: each piece ends after LF, or after a CR that no LF follows.
    orvelin::php::TLexState state = orvelin::php::kStart;
    std::size_t from = 0;
    for (std::size_t i = 0; i < size; ++i) {
        const bool lineEnd =
            text[i] == '\n' || (text[i] == '\r' && (i + 1 == size || text[i + 1] != '\n'));
        if (!lineEnd && i + 1 != size) continue;
        state = b.Classify(text.substr(from, i + 1 - from), state, pieces.data() + from);
        from = i + 1;
    }
    if (pieces != whole || (size > 0 && state != end)) std::abort();
    return 0;
}
