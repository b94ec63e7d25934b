#include "document/LineRunner.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(_WIN32)
#include <windows.h>
#endif
#if defined(__linux__)
#include <linux/futex.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace orvelin {

void TByteCount::Change(std::size_t& was, std::size_t is) {
    // Unsigned arithmetic wraps, so a part that shrinks subtracts.
    const std::size_t total = now_.fetch_add(is - was) + (is - was);
    was = is;
    std::size_t seen = peak_.load(std::memory_order_relaxed);
    while (total > seen && !peak_.compare_exchange_weak(seen, total)) {
    }
}

namespace {

// The last byte c of the n at p, or nullptr.
const char* LastOf(const char* p, char c, std::size_t n) {
#if defined(__GLIBC__)
    return static_cast<const char*>(::memrchr(p, c, n));
#else
    const std::size_t at = std::string_view(p, n).rfind(c);
    return at == std::string_view::npos ? nullptr : p + at;
#endif
}

// Where a piece may end: just after its last line break, but not after a CR that ends the
// bytes, whose LF may still come. 0 where there is no such break.
std::size_t LastCut(std::string_view bytes) {
    std::size_t end = bytes.size();
    if (end > 0 && bytes[end - 1] == '\r') --end;
    const char* const p = bytes.data();
    const char* lf = LastOf(p, '\n', end);
    const std::size_t from = lf ? static_cast<std::size_t>(lf - p) : 0;
    // A lone CR after the last LF, if any (rare: the search stays within the last line).
    const char* cr = LastOf(p + from, '\r', end - from);
    if (cr) return static_cast<std::size_t>(cr - p) + 1;
    return lf ? from + 1 : 0;
}

// Just past the first line break at or after `from` (a CR LF whole), or the end of the text.
std::size_t NextLineEnd(std::string_view text, std::size_t from) {
    const char* const p = text.data();
    const std::size_t n = text.size();
    const void* lf = std::memchr(p + from, '\n', n - from);
    const std::size_t lfAt = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - p) : n;
    const void* cr = std::memchr(p + from, '\r', lfAt - from);
    if (cr == nullptr) return lf ? lfAt + 1 : n;
    const auto crAt = static_cast<std::size_t>(static_cast<const char*>(cr) - p);
    return crAt + 1 < n && p[crAt + 1] == '\n' ? crAt + 2 : crAt + 1;
}

// Thrown inside a run whose ring has been stopped.
struct EStopped {};

void Pause() {
#if defined(__SSE2__)
    _mm_pause();
#endif
}

// How long a thread spins on a word before it sleeps: about as long as a short piece of work.
constexpr unsigned kSpins = 256;

// A word that threads wait on until it changes: each waiter spins briefly, then sleeps in the
// kernel. A change wakes the sleepers, and costs no call into the kernel while none sleeps.
// Every change of `value` is sequentially consistent, so that the change is seen by a waiter
// about to sleep or its waker sees the waiter.
class TWaitWord {
public:
    std::atomic<std::uint32_t> value{0};

    // Returns once `value` is no longer `was`, or without cause; the caller looks again.
    void WaitWhile(std::uint32_t was) {
        for (unsigned spins = 0; spins < kSpins; ++spins) {
            if (value.load(std::memory_order_acquire) != was) return;
            Pause();
        }
        sleepers_.fetch_add(1);
        if (value.load() == was) Sleep(was);
        sleepers_.fetch_sub(1, std::memory_order_relaxed);
    }
    // After `value` has changed: wakes every sleeper, or one.
    void WakeAll() {
        if (sleepers_.load() != 0) Wake(true);
    }
    void WakeOne() {
        if (sleepers_.load() != 0) Wake(false);
    }

private:
#if defined(__linux__)
    static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t) &&
                  std::atomic<std::uint32_t>::is_always_lock_free);
    std::uint32_t* Address() {
        return reinterpret_cast<std::uint32_t*>(&value);
    }
    void Sleep(std::uint32_t was) {
        ::syscall(SYS_futex, Address(), FUTEX_WAIT_PRIVATE, was, nullptr, nullptr, 0);
    }
    void Wake(bool all) {
        ::syscall(SYS_futex, Address(), FUTEX_WAKE_PRIVATE, all ? INT_MAX : 1, nullptr, nullptr, 0);
    }
#elif defined(_WIN32)
    // libstdc++'s atomic wait on Windows (gcc 12) loses wake-ups; the system's own wait on an
    // address is the futex's twin.
    void* Address() {
        return static_cast<void*>(&value);
    }
    void Sleep(std::uint32_t was) {
        ::WaitOnAddress(Address(), &was, sizeof was, INFINITE);
    }
    void Wake(bool all) {
        if (all)
            ::WakeByAddressAll(Address());
        else
            ::WakeByAddressSingle(Address());
    }
#else
    void Sleep(std::uint32_t was) {
        value.wait(was);
    }
    void Wake(bool all) {
        if (all)
            value.notify_all();
        else
            value.notify_one();
    }
#endif

    std::atomic<std::uint32_t> sleepers_{0};
};

// A lock held for a short while, over a TWaitWord: 1 while held.
class TTurn {
public:
    void Lock() {
        for (;;) {
            if (TryLock()) return;
            word_.WaitWhile(1);
        }
    }
    bool TryLock() {
        std::uint32_t free = 0;
        return word_.value.compare_exchange_strong(free, 1, std::memory_order_seq_cst);
    }
    void Unlock() {
        word_.value.exchange(0);
        word_.WakeOne();
    }

private:
    TWaitWord word_;
};

// The threads the process may run on at once.
unsigned UsableCores() {
#if defined(__linux__)
    cpu_set_t set;
    if (::sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0) return static_cast<unsigned>(count);
    }
#endif
    return std::max(1u, std::thread::hardware_concurrency());
}

} // namespace

// The state of each slot of the ring, as one number: piece n of the run stands in slot
// n % depth, at 4n while the slot waits to be read into, at 4n + 1 once read, at 4n + 2 while a
// thread transforms it, at 4n + 3 once transformed; once delivered the slot waits for piece
// n + depth. Two high bits, kept through every step, tell that the text has ended (the pieces
// are counted) and that the run stops. Each slot's word has a cache line of its own, so that the
// threads on one slot do not slow those on the next.
class TLineRunner::TRing {
public:
    enum TStage : unsigned { kFree = 0, kRead = 1, kTaken = 2, kTransformed = 3 };

    explicit TRing(std::size_t depth) : depth_(depth), states_(depth) {
        for (std::size_t i = 0; i < depth; ++i) states_[i].value = Count(4 * i);
    }

    std::size_t Slot(std::uint64_t n) const { return static_cast<std::size_t>(n % depth_); }

    // Whether piece n's slot has reached `stage` of it or gone past.
    bool Reached(std::uint64_t n, TStage stage) const {
        const std::uint32_t now = states_[Slot(n)].value.load(std::memory_order_acquire);
        return Count(now - Count(4 * n + stage)) < kHalf;
    }
    bool Stopped() const { return (states_[0].value.load() & kStop) != 0; }

    // Waits until piece n's slot has reached `stage` of it or gone past; false when the run
    // stops first, or when the text has ended before piece n.
    bool WaitFor(std::uint64_t n, TStage stage) {
        TWaitWord& state = states_[Slot(n)];
        const std::uint32_t want = Count(4 * n + stage);
        for (;;) {
            const std::uint32_t now = state.value.load(std::memory_order_acquire);
            if (Count(now - want) < kHalf) return true;
            if ((now & kStop) != 0) return false;
            if ((now & kEnd) != 0 && n >= pieces_.load(std::memory_order_relaxed)) return false;
            state.WaitWhile(now);
        }
    }

    // Takes piece n, read, to transform it; false when another thread has taken it.
    bool Take(std::uint64_t n) {
        std::atomic<std::uint32_t>& state = states_[Slot(n)].value;
        std::uint32_t now = state.load(std::memory_order_acquire);
        while ((now & kCount) == Count(4 * n + kRead))
            if (state.compare_exchange_weak(now, (now & ~kCount) | Count(4 * n + kTaken)))
                return true;
        return false;
    }

    // Piece n's slot, at `stage` of it, goes on to the next stage (past the last, to piece
    // n + depth).
    void Step(std::uint64_t n, TStage stage) {
        TWaitWord& state = states_[Slot(n)];
        const std::uint32_t to =
            stage == kTransformed ? Count(4 * (n + depth_)) : Count(4 * n + stage + 1);
        std::uint32_t now = state.value.load(std::memory_order_relaxed);
        while (!state.value.compare_exchange_weak(now, (now & ~kCount) | to)) {
        }
        state.WakeAll();
    }

    // The text has `pieces` pieces; whoever waits for one past them stops waiting.
    void End(std::uint64_t pieces) {
        pieces_.store(pieces, std::memory_order_relaxed);
        Mark(kEnd);
    }
    // Every wait ends.
    void Stop() { Mark(kStop); }

private:
    static constexpr std::uint32_t kEnd = std::uint32_t{1} << 31;
    static constexpr std::uint32_t kStop = std::uint32_t{1} << 30;
    static constexpr std::uint32_t kCount = kStop - 1;
    static constexpr std::uint32_t kHalf = kStop >> 1;

    struct alignas(64) TSlotState : TWaitWord {};

    // The count wraps within its bits: a slot is never half a wrap away from what is waited for.
    static std::uint32_t Count(std::uint64_t value) {
        return static_cast<std::uint32_t>(value) & kCount;
    }

    void Mark(std::uint32_t bit) {
        for (TWaitWord& state : states_) {
            state.value.fetch_or(bit);
            state.WakeAll();
        }
    }

    std::size_t depth_;
    std::vector<TSlotState> states_;
    std::atomic<std::uint64_t> pieces_{0};
};

TLineRunner::TLineRunner(unsigned threads, std::size_t pieceBytes)
    : threads_(threads < 1 ? 1 : threads), pieceBytes_(pieceBytes < 1 ? 1 : pieceBytes),
      cores_(UsableCores()) {}

unsigned TLineRunner::Workers() const {
    // The calling thread transforms too: with it, no more threads than cores.
    return threads_ > 1 ? std::clamp(cores_ - 1, 1u, threads_) : 0;
}

TLineRunner::~TLineRunner() = default;

std::size_t TLineRunner::RoomBytes() const {
    std::size_t room = carry_.Capacity();
    for (const std::unique_ptr<TPiece>& piece : slots_)
        room += piece->in_.Capacity() + piece->out.Capacity();
    return room;
}

bool TLineRunner::ReadPiece(const TRead& read, TPiece& piece,
                            const std::function<void()>& beforeLong) {
    struct TCount {
        TLineRunner& runner;
        TPiece& piece;
        ~TCount() {
            runner.held_.Change(piece.counted_, piece.in_.size());
            runner.held_.Change(runner.carryCounted_, runner.carry_.size());
        }
    } count{*this, piece};
    TByteBuffer& in = piece.in_;
    in.Clear();
    in.Append(carry_.View());
    carry_.Clear();
    piece.offset = offset_;
    std::size_t want = pieceBytes_;
    std::size_t searched = 0; // no cut lies before this, but after a CR that ended the bytes
    for (;;) {
        while (!readEnded_ && in.size() < want) {
            const std::size_t room = want - in.size();
            const std::size_t got = read(in.Room(room), room);
            if (got == 0) {
                readEnded_ = true;
                break;
            }
            in.Commit(got);
        }
        if (readEnded_) break; // the rest of the text is the last piece
        const std::size_t from = searched > 0 ? searched - 1 : 0;
        if (const std::size_t cut = LastCut(in.View().substr(from)); cut > 0) {
            carry_.Append(in.View().substr(from + cut));
            in.Resize(from + cut);
            break;
        }
        // A line longer than a piece: the piece grows a piece at a time until the line ends, so
        // that it holds little more than the line.
        searched = in.size();
        want = in.size() + pieceBytes_;
        if (!piece.long_ && in.size() / kLongPiece > pieceBytes_) {
            beforeLong();
            piece.long_ = true;
        }
    }
    piece.text = in.View();
    offset_ += in.size();
    return !in.empty();
}

void TLineRunner::Transform(const TTransform& transform, TPiece& piece) {
    piece.out.Clear();
    piece.extraBytes = 0;
    piece.error_ = nullptr;
    try {
        transform(piece);
    } catch (...) {
        piece.error_ = std::current_exception();
    }
    held_.Change(piece.counted_, piece.in_.size() + piece.out.size() + piece.extraBytes);
}

void TLineRunner::Done(TPiece& piece) {
    held_.Change(piece.counted_, 0);
    if (piece.long_) {
        piece.in_.Release();
        piece.out.Release();
        piece.long_ = false;
    }
}

void TLineRunner::Run(std::string_view text, const TTransform& transform, const TDeliver& deliver) {
    std::size_t from = 0;
    const auto next = [&](TPiece& piece, const std::function<void()>&) {
        if (from >= text.size()) return false;
        std::size_t to = text.size();
        if (text.size() - from > pieceBytes_) {
            const std::size_t cut = LastCut(text.substr(from, pieceBytes_ + 1));
            to = cut > 0 ? from + cut : NextLineEnd(text, from + pieceBytes_);
        }
        piece.text = text.substr(from, to - from);
        piece.offset = from;
        from = to;
        return true;
    };
    RunOn(
        next, [&] { return from >= text.size(); }, transform, deliver);
}

void TLineRunner::Run(const TRead& read, const TTransform& transform, const TDeliver& deliver) {
    carry_.Clear();
    readEnded_ = false;
    offset_ = 0;
    const auto next = [&](TPiece& piece, const std::function<void()>& beforeLong) {
        return ReadPiece(read, piece, beforeLong);
    };
    RunOn(
        next, [&] { return readEnded_ && carry_.empty(); }, transform, deliver);
}

void TLineRunner::RunOn(const TNext& next, const std::function<bool()>& ended,
                        const TTransform& transform, const TDeliver& deliver) {
    held_.Reset();
    carryCounted_ = 0;
    const std::size_t depth = Depth();
    while (slots_.size() < depth) {
        slots_.push_back(std::make_unique<TPiece>());
        slots_.back()->slot = slots_.size() - 1;
    }
    for (const std::unique_ptr<TPiece>& piece : slots_) {
        piece->counted_ = 0;
        piece->long_ = false;
        piece->error_ = nullptr;
    }
    // Each piece delivered, and its room kept or given back, before the next is read.
    const auto deliverOne = [&](TPiece& piece) {
        if (piece.error_) std::rethrow_exception(std::exchange(piece.error_, nullptr));
        deliver(piece);
        Done(piece);
    };
    TPiece& first = *slots_[0];
    const std::function<void()> noWait = [] {};
    if (!next(first, noWait)) return;
    if (ended() || threads_ <= 1) {
        // One piece, or one thread: each piece transformed here, between the reads and the
        // deliveries.
        do {
            Transform(transform, first);
            deliverOne(first);
        } while (next(first, noWait));
        return;
    }

    // Every thread of the run, the calling one too, reads the next piece when the read turn is
    // free (one at a time, in text order, into the slot the deliveries have freed) and transforms
    // the piece it read; the calling thread delivers the pieces in text order and, where its next
    // piece has not been read or taken yet, reads or transforms it itself. So no one thread is
    // the run's: one that the machine puts aside holds up only the piece it holds.
    TRing ring(depth);
    ring.Step(0, TRing::kFree); // the first piece has been read
    // 1 while a long piece has been read and not delivered; 2 once the run stops.
    TWaitWord longHeld;
    const std::function<void()> beforeLong = [&] {
        for (;;) {
            std::uint32_t now = longHeld.value.load();
            if (now == 2) throw EStopped{};
            if (now == 0 && longHeld.value.compare_exchange_strong(now, 1)) return;
            longHeld.WaitWhile(now);
        }
    };
    const auto giveLongBack = [&] {
        longHeld.value.store(0);
        longHeld.WakeAll();
    };
    // Held by the thread that reads; what follows it is the reads' and changes only under it.
    TTurn readTurn;
    std::uint64_t nextRead = 1;
    bool readDone = false;
    std::exception_ptr readError;

    // The workers start one at a time as pieces are read, so a text of a few pieces starts no
    // more of them than it has pieces.
    const unsigned mostWorkers = Workers();
    std::mutex threadsLock;
    bool threadsClosed = false;
    std::vector<std::thread> threads;
    threads.reserve(mostWorkers);

    // With the read turn held: reads the next piece, gives the turn up, and transforms the piece
    // unless another thread has taken it first. False once nothing is left to read.
    std::function<void()> startWorker;
    const auto readAndTransform = [&]() -> bool {
        const std::uint64_t n = nextRead;
        bool got = !readDone && !ring.Stopped() && ring.WaitFor(n, TRing::kFree);
        if (got) {
            try {
                got = next(*slots_[ring.Slot(n)], beforeLong);
            } catch (...) {
                readError = std::current_exception();
                got = false;
            }
        }
        if (!got) {
            if (!readDone) ring.End(n);
            readDone = true;
            readTurn.Unlock();
            return false;
        }
        nextRead = n + 1;
        readTurn.Unlock();
        ring.Step(n, TRing::kFree);
        startWorker();
        if (ring.Take(n)) {
            Transform(transform, *slots_[ring.Slot(n)]);
            ring.Step(n, TRing::kTaken);
        }
        return true;
    };
    startWorker = [&] {
        const std::lock_guard<std::mutex> lock(threadsLock);
        if (threadsClosed || threads.size() >= mostWorkers) return;
        try {
            threads.emplace_back([&] {
                do readTurn.Lock();
                while (readAndTransform());
            });
        } catch (const std::system_error&) {
            // No thread to be had: the threads there are do the work.
        }
    };
    // Declared after all that the workers use, so that they are joined before it goes.
    struct TJoin {
        TRing& ring;
        TWaitWord& longHeld;
        std::mutex& threadsLock;
        bool& threadsClosed;
        std::vector<std::thread>& threads;
        void operator()() {
            ring.Stop();
            longHeld.value.store(2);
            longHeld.WakeAll();
            {
                const std::lock_guard<std::mutex> lock(threadsLock);
                threadsClosed = true;
            }
            for (std::thread& t : threads) t.join();
            threads.clear();
        }
        ~TJoin() { (*this)(); }
    } join{ring, longHeld, threadsLock, threadsClosed, threads};
    startWorker();

    for (std::uint64_t n = 0;; ++n) {
        // Piece n not read yet and no thread reading: it is read here (its slot is free, the
        // piece before it in the slot having been delivered).
        if (!ring.Reached(n, TRing::kRead) && readTurn.TryLock()) {
            if (nextRead == n)
                readAndTransform();
            else
                readTurn.Unlock();
        }
        if (!ring.WaitFor(n, TRing::kRead)) break;
        // Read, and no thread has taken it yet: it is transformed here rather than waited for.
        if (ring.Take(n)) {
            Transform(transform, *slots_[ring.Slot(n)]);
            ring.Step(n, TRing::kTaken);
        }
        if (!ring.WaitFor(n, TRing::kTransformed)) break;
        TPiece& piece = *slots_[ring.Slot(n)];
        const bool wasLong = piece.long_;
        deliverOne(piece);
        if (wasLong) giveLongBack();
        ring.Step(n, TRing::kTransformed);
    }
    // The text has ended: at its end, or at a read's error.
    join();
    if (readError) std::rethrow_exception(readError);
}

} // namespace orvelin
