// A text converted as it streams: read a piece at a time, each piece cut after a line break,
// converted on a few threads side by side and handed on in order (the line runner, LineRunner.h,
// does the cutting and the threads). What is held at once is a few pieces, and the longest line
// and what it is converted into, whatever the size of the text: a line longer than a piece
// grows its piece, only one such piece is held at a time, and its buffers are given back once
// it has been handed on.
//
// How a line that could read as either (valid UTF-8 that the ANSI form reads too) is taken
// depends on whether the whole text is UTF-8, which the text before it cannot tell. Lines before
// the first such line come out the same either way, and a text with a byte that is no UTF-8
// before it is not UTF-8. Past such a line in a text that has been UTF-8 so far, the stream
// asks a look-ahead whether the rest is UTF-8 too (a file can be read ahead), or, without one,
// holds back what follows until a line that is no UTF-8 comes (the text is not UTF-8) or the
// text ends (it is); a hold that grows past its bound takes the text as UTF-8, as it was so far.
#pragma once

#include "document/ByteBuffer.h"
#include "document/LineRunner.h"
#include "document/TextConversion.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace orvelin {

// Fills up to `room` bytes at `to` with the text's next bytes; returns how many, 0 only at the
// end of the text. Throws to end the stream.
using TStreamRead = std::function<std::size_t(char* to, std::size_t room)>;
// Takes the next piece of the result; `same` tells whether it equals the piece of text it was
// made from. Throws to end the stream.
using TStreamWrite = std::function<void(std::string_view piece, bool same)>;
// Tells whether the text from byte `from` on to its end is well-formed UTF-8, reading it
// without moving what `read` reads. Throws to end the stream.
using TStreamLookAhead = std::function<bool(std::uint64_t from)>;

// Thrown by a run whose look-ahead found the rest of the text UTF-8 when the text then read is
// not: the text changed while it was converted.
class EStreamTextChanged : public std::runtime_error {
public:
    EStreamTextChanged() : std::runtime_error("the text changed while it was read") {}
};

class TConversionStream {
public:
    // The default piece size: big enough that the calls cost nothing, small enough that a few
    // pieces in flight stay far below the memory a whole file would take.
    static constexpr std::size_t kPieceBytes = TLineRunner::kPieceBytes;
    // A piece that has to grow past this many pieces to hold a whole line is a long one.
    static constexpr std::size_t kLongPiece = TLineRunner::kLongPiece;
    // What a run without a look-ahead holds back at most, past a line that could read as either.
    static constexpr std::size_t kHoldBytes = std::size_t{16} << 20;

    // `threads` convert pieces side by side; 1 converts them on the calling thread. A text of
    // one piece is always converted on the calling thread. `holdBytes`: see kHoldBytes.
    TConversionStream(const TTextConverter& converter, unsigned threads,
                      std::size_t pieceBytes = kPieceBytes, std::size_t holdBytes = kHoldBytes);
    ~TConversionStream();
    TConversionStream(const TConversionStream&) = delete;
    TConversionStream& operator=(const TConversionStream&) = delete;

    // Converts the whole text that `read` gives, handing the result to `write` in order, and
    // replaces `report` with what the conversion did. Returns true when the result differs
    // from the text. `lookAhead`, where given, is asked once at most, past the first line that
    // could read as either in a text that has been UTF-8 so far; without it such a line and
    // what follows are held back. An exception from `read`, `write`, `lookAhead` or the
    // conversion ends the stream (the threads are stopped first) and is thrown on; the stream
    // can be run again after.
    bool Run(const TStreamRead& read, const TStreamWrite& write, TConversionReport& report,
             const TStreamLookAhead& lookAhead = {});

    // The most bytes of text the last Run held at once: the pieces read and not yet handed on,
    // what they were converted into, the converters' scratch, the bytes read past a cut and the
    // text held back.
    std::size_t PeakBytes() const { return runner_.Held().Peak(); }

private:
    struct TSlot;
    using TPiece = TLineRunner::TPiece;

    // What is known of the text's form during a run.
    enum class TFormState : std::uint8_t {
        Open,    // UTF-8 so far, and no line that could read as either has been handed on
        Utf8,    // UTF-8 throughout, as the look-ahead found
        Assumed, // taken as UTF-8 once the text held back grew past the bound
        Mixed,   // not UTF-8
    };

    // Sets how the slot's piece is to be converted, as far as the form is known now.
    void Prepare(TSlot& slot) const;
    // Hands the converted piece on, in text order, or holds its text back, as the form says.
    void Take(TPiece& piece);
    // The piece's result to `write_`.
    void Deliver(TPiece& piece);
    // The piece's text into the hold.
    void Hold(TPiece& piece);
    // Converts the text held back as `form` and hands it on.
    void ReleaseHeld(TFileForm form);

    TTextConverter converter_;
    TLineRunner runner_;
    std::vector<std::unique_ptr<TSlot>> slots_; // one per slot of the runner's ring

    std::size_t holdBytes_;
    // The state of a run, on the thread that hands the results on; the form is read by the
    // threads that convert too.
    std::atomic<TFormState> form_{TFormState::Open};
    const TStreamWrite* write_ = nullptr;
    const TStreamLookAhead* lookAhead_ = nullptr;
    TConversionReport* report_ = nullptr;
    std::uint64_t taken_ = 0;           // the bytes of text handed on or held back
    bool changed_ = false;              // some result differs from its text
    bool holding_ = false;              // text is held back
    TByteBuffer heldText_;              // the pieces held back, one after the other
    std::vector<std::size_t> heldEnds_; // where each of them ends in heldText_
    TByteBuffer heldOut_;               // a held piece converted
    TConversionReport heldReport_;
    std::size_t heldCount_ = 0; // what the hold counts in the runner's count
};

} // namespace orvelin
