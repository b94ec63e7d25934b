// The PHP tokenizer behind the editor's colouring: splits bytes into nine token classes, with
// the state that a line end carries over (block comments, multi-line strings, heredoc and
// nowdoc). Pure C++: it knows nothing of the editor control.
//
// The whole text is taken as PHP, also outside "<?php". Every byte gets exactly one class; a
// multi-byte UTF-8 character, or any other byte of 0x80 and above, never splits a token.
// Keywords are matched case-insensitively.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace orvelin::php {

enum class TTokenClass : std::uint8_t {
    Space,         // "Space": blanks and line breaks
    Comment,       // "Comment"
    Identifier,    // "Identifier"
    InvalidSymbol, // "Invalid symbol"
    ReservedWord,  // "Reserved word"
    Number,        // "Number"
    String,        // "String"
    Symbol,        // "Symbol"
    Variable,      // "Variable"
};
inline constexpr int kTokenClassCount = 9;

// The state between two bytes of the text, as one integer that the editor can keep per line.
// kStart is the state at the start of the text. A state that names a heredoc or nowdoc label
// means something only to the tokenizer that returned it; a state no tokenizer returns is
// read as kStart.
using TLexState = std::int32_t;
inline constexpr TLexState kStart = 0;

class TPhpTokenizer {
public:
    // Gives every byte of `text` its class in `classes` (which holds text.size() entries),
    // starting in `state`, and returns the state after the last byte. `text` may hold line
    // breaks; classifying a text in one call or piece by piece at its line ends, carrying the
    // state, gives the same classes. A piece ends at a line end just after LF, or after a CR
    // that no LF follows. An empty text returns `state` unchanged.
    TLexState Classify(std::string_view text, TLexState state, TTokenClass* classes);

private:
    struct TLabelHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const noexcept {
            return std::hash<std::string_view>{}(s);
        }
    };

    // The index of `label` in labels_, added if new; -1 when the table is full.
    std::int64_t InternLabel(std::string_view label);

    // The labels of heredoc and nowdoc strings seen so far; a state names one by index.
    // Indices never change, so a state stays good for the life of the tokenizer.
    std::vector<std::string> labels_;
    // The same labels, to find a label's index without scanning labels_.
    std::unordered_map<std::string, std::uint32_t, TLabelHash, std::equal_to<>> labelIndex_;
};

} // namespace orvelin::php
