// The one way the document layer runs a line transform on several threads. A text, whole in
// memory or read a piece at a time, is cut just after line breaks into pieces; a few threads
// transform the pieces side by side, and the results are handed on in text order on the calling
// thread.
//
// The pieces travel through a ring of slots that is made once and kept from run to run: each
// slot's buffers keep their room, so a run allocates nothing per piece, and the pages it writes
// into are the ones it wrote into before. A line longer than a piece grows its piece; only one
// such piece is read at a time, and its room is given back once it has been handed on. The
// pieces are read one at a time, by whichever thread of the run is free to; each thread waits
// on the sequence number of the one slot it needs next, spinning briefly before it sleeps, so a
// thread sleeps only where the ring is full or empty for it, and waking it costs nothing where
// none sleeps.
#pragma once

#include "document/ByteBuffer.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace orvelin {

// A count of bytes held by the parts of a run, added up as each part changes, from any thread,
// with the most it reached.
class TByteCount {
public:
    // The part that held `was` bytes now holds `is`; `was` becomes `is`.
    void Change(std::size_t& was, std::size_t is);
    std::size_t Peak() const { return peak_.load(); }
    void Reset() {
        now_ = 0;
        peak_ = 0;
    }

private:
    std::atomic<std::size_t> now_{0}, peak_{0};
};

class TLineRunner {
public:
    // The default piece size: big enough that handing a piece over costs nothing beside its
    // transform, small enough that the pieces in flight stay far below a whole big text.
    static constexpr std::size_t kPieceBytes = std::size_t{256} << 10;
    // A piece that has to grow past this many pieces to hold a whole line is a long one.
    static constexpr std::size_t kLongPiece = 4;

    // One piece on its way: its lines, the transform's result, and where it stands.
    struct TPiece {
        std::string_view text;      // whole lines; only the last piece's last line may lack a break
        TByteBuffer out;            // for the transform's result: emptied before each piece
        std::size_t extraBytes = 0; // what the transform held beside text and out, for the count
        std::size_t slot = 0;       // the slot it travels in, below Depth()
        std::uint64_t offset = 0;   // where its text starts in the whole text

    private:
        friend class TLineRunner;
        TByteBuffer in_; // the text read, for a text read a piece at a time
        std::size_t counted_ = 0;
        bool long_ = false; // it grew past kLongPiece pieces
        std::exception_ptr error_;
    };

    // Fills up to `room` bytes at `to` with the text's next bytes; returns how many, 0 only at
    // the end of the text. Throws to end the run.
    using TRead = std::function<std::size_t(char* to, std::size_t room)>;
    // Transforms piece.text into piece.out, on any of the run's threads, several at once (each
    // on a piece of its own). Throws to end the run.
    using TTransform = std::function<void(TPiece& piece)>;
    // Takes a transformed piece, on the calling thread, in text order. Throws to end the run.
    using TDeliver = std::function<void(TPiece& piece)>;

    // `threads` transform pieces side by side; 1 transforms them on the calling thread, between
    // the reads and the deliveries. A text of one piece is always done on the calling thread.
    explicit TLineRunner(unsigned threads, std::size_t pieceBytes = kPieceBytes);
    ~TLineRunner();
    TLineRunner(const TLineRunner&) = delete;
    TLineRunner& operator=(const TLineRunner&) = delete;

    // Runs over a whole text in memory: the pieces are views into it.
    void Run(std::string_view text, const TTransform& transform, const TDeliver& deliver);
    // Runs over the text `read` gives. The reads run on any thread of the run, one at a time
    // and in text order, while the calling thread delivers, so that reading and writing overlap.
    //
    // An exception from `read`, `transform` or `deliver` ends the run (its threads are stopped
    // and joined first) and is thrown on, after the pieces before it have been delivered; the
    // runner can be run again after.
    void Run(const TRead& read, const TTransform& transform, const TDeliver& deliver);

    unsigned Threads() const { return threads_; }
    // The threads a run starts beside the calling one, at most: Threads() where there are cores
    // enough for them and the calling thread, else one fewer than the cores, but at least one
    // where Threads() is more than one. A run starts them one at a time as it reads its pieces,
    // so a short text starts fewer.
    unsigned Workers() const;
    std::size_t PieceBytes() const { return pieceBytes_; }
    // The slots in the ring: the pieces a run holds at once at most.
    std::size_t Depth() const { return threads_ > 1 ? threads_ + 2 : 1; }
    // The slots made since the runner was: Depth() at most, whatever was run.
    std::size_t SlotsMade() const { return slots_.size(); }
    // The room all slots' buffers hold now.
    std::size_t RoomBytes() const;

    // The bytes the last run held at once: the pieces read and not yet delivered, their
    // results, what the transforms held beside them and the bytes read past a cut. What the
    // caller holds for the run may be counted in it too.
    TByteCount& Held() { return held_; }
    const TByteCount& Held() const { return held_; }
    // Counts a piece again, after its deliverer has changed what it holds.
    void Recount(TPiece& piece) {
        held_.Change(piece.counted_, piece.in_.size() + piece.out.size() + piece.extraBytes);
    }

private:
    class TRing;
    // Fills the piece with the next lines; false when the text has ended and there are none.
    // Calls its argument before the piece grows into a long one.
    using TNext = std::function<bool(TPiece& piece, const std::function<void()>& beforeLong)>;

    // `ended` tells, after a piece, whether the text is over.
    void RunOn(const TNext& next, const std::function<bool()>& ended, const TTransform& transform,
               const TDeliver& deliver);
    // The next piece of a text read a piece at a time, after the bytes carried over.
    bool ReadPiece(const TRead& read, TPiece& piece, const std::function<void()>& beforeLong);
    // The transform of one piece, its error kept in it.
    void Transform(const TTransform& transform, TPiece& piece);
    // After a piece has been delivered: it counts no more, and a long piece's room goes.
    void Done(TPiece& piece);

    unsigned threads_;
    std::size_t pieceBytes_;
    unsigned cores_;                             // the process may run on
    std::vector<std::unique_ptr<TPiece>> slots_; // kept from run to run with their buffers
    TByteBuffer carry_;                          // read past the last piece's cut
    std::size_t carryCounted_ = 0;               // what carry_ counts in held_
    bool readEnded_ = false;                     // read has said the text is over
    std::uint64_t offset_ = 0;                   // of the next piece read
    TByteCount held_;
};

} // namespace orvelin
