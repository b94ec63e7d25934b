// A text converted as it streams: read a piece at a time, each piece cut after a line break,
// converted on a few threads side by side and handed on in order. What is held at once is a
// few pieces, and the longest line and what it is converted into, whatever the size of the
// text: a line longer than a piece grows its piece, only one such piece is held at a time, and
// its buffers are given back once it has been handed on.
#pragma once

#include "ByteBuffer.h"
#include "TextConversion.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace orvelin {

// Fills up to `room` bytes at `to` with the text's next bytes; returns how many, 0 only at the
// end of the text. Throws to end the stream.
using TStreamRead = std::function<std::size_t(char* to, std::size_t room)>;
// Takes the next piece of the result; `same` tells whether it equals the piece of text it was
// made from. Throws to end the stream.
using TStreamWrite = std::function<void(std::string_view piece, bool same)>;

class TConversionStream {
public:
    // The default piece size: big enough that the calls cost nothing, small enough that a few
    // pieces in flight stay far below the memory a whole file would take.
    static constexpr std::size_t kPieceBytes = std::size_t{1} << 20;
    // A piece that has to grow past this many pieces to hold a whole line is a long one.
    static constexpr std::size_t kLongPiece = 4;

    // `threads` convert pieces side by side; 1 converts them on the calling thread. A text of
    // one piece is always converted on the calling thread.
    TConversionStream(const TTextConverter& converter, unsigned threads,
                      std::size_t pieceBytes = kPieceBytes);
    ~TConversionStream();
    TConversionStream(const TConversionStream&) = delete;
    TConversionStream& operator=(const TConversionStream&) = delete;

    // Converts the whole text that `read` gives, handing the result to `write` in order, and
    // replaces `report` with what the conversion did. Returns true when the result differs
    // from the text. An exception from `read`, `write` or the conversion ends the stream (the
    // threads are stopped first) and is thrown on; the stream can be run again after.
    bool Run(const TStreamRead& read, const TStreamWrite& write, TConversionReport& report);

    // The most bytes of text the last Run held at once: the pieces read and not yet handed on,
    // what they were converted into, the converters' scratch and the bytes read past a cut.
    std::size_t PeakBytes() const { return held_.peak.load(); }

private:
    // Bytes held by the parts of a run, added up as each part changes, from any thread.
    struct THeld {
        std::atomic<std::size_t> now{0}, peak{0};
        // The part that held `was` bytes now holds `is`.
        void Change(std::size_t& was, std::size_t is);
    };
    struct TSlot;
    class TWorkers;

    // Reads the next piece into the slot, after the bytes carried over from the last one;
    // calls `beforeLong` before the piece grows into a long one. Returns false when the text
    // has ended and the slot holds nothing.
    bool ReadPiece(const TStreamRead& read, TSlot& slot, const std::function<void()>& beforeLong);

    TTextConverter converter_;
    unsigned threads_;
    std::size_t pieceBytes_;
    std::vector<std::unique_ptr<TSlot>> slots_; // kept from run to run with their buffers
    TByteBuffer carry_;                         // read past the last piece's cut
    bool ended_ = false;                        // read has said the text is over
    THeld held_;
    std::size_t carryHeld_ = 0;
};

} // namespace orvelin
