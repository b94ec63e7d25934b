#include "ConversionStream.h"

#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

namespace orvelin {

void TConversionStream::THeld::Change(std::size_t& was, std::size_t is) {
    // Unsigned arithmetic wraps, so a part that shrinks subtracts.
    const std::size_t total = now.fetch_add(is - was) + (is - was);
    was = is;
    std::size_t seen = peak.load(std::memory_order_relaxed);
    while (total > seen && !peak.compare_exchange_weak(seen, total)) {
    }
}

struct TConversionStream::TSlot {
    TSlot(const TTextConverter& settings, THeld& count)
        : converter(settings.Target(), settings.Breaks(), settings.Row(), settings.Repair()),
          held(count) {}

    void Convert() {
        out.Clear();
        report.Clear();
        converter.Convert(in.View(), form, out, report, askUtf8 ? &wellFormed : nullptr);
        same = out.View() == in.View();
        held.Change(bytes, in.size() + out.size() + converter.ScratchPeak());
    }

    TTextConverter converter; // each slot has its own scratch buffers
    TByteBuffer in, out;
    TConversionReport report;
    bool same = false;
    // Set before the piece is converted: the form it is converted as, and whether to tell if
    // the piece is well-formed UTF-8, which is then told in wellFormed.
    TFileForm form = TFileForm::Mixed;
    bool askUtf8 = false;
    bool wellFormed = false;
    THeld& held;
    std::size_t bytes = 0;  // what this slot counts in `held`
    bool longPiece = false; // it grew past kLongPiece pieces
    // Set by the worker that converted it, under the workers' lock.
    bool done = false;
    std::exception_ptr error;
};

// Threads that convert the slots handed to them, each slot by one thread. Stopped and joined
// when this goes, after the slots they hold are done.
class TConversionStream::TWorkers {
public:
    explicit TWorkers(unsigned count) {
        threads_.reserve(count);
        try {
            for (unsigned i = 0; i < count; ++i) threads_.emplace_back([this] { Work(); });
        } catch (...) {
            Stop();
            throw;
        }
    }
    ~TWorkers() { Stop(); }

    void Submit(TSlot* slot) {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            slot->done = false;
            slot->error = nullptr;
            queue_.push_back(slot);
        }
        work_.notify_one();
    }

    void Wait(TSlot* slot) {
        std::unique_lock<std::mutex> lock(mutex_);
        done_.wait(lock, [slot] { return slot->done; });
    }

private:
    void Work() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            work_.wait(lock, [this] { return stop_ || !queue_.empty(); });
            if (stop_) return;
            TSlot* slot = queue_.front();
            queue_.pop_front();
            lock.unlock();
            std::exception_ptr error;
            try {
                slot->Convert();
            } catch (...) {
                error = std::current_exception();
            }
            lock.lock();
            slot->error = error;
            slot->done = true;
            done_.notify_all();
        }
    }

    void Stop() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
            queue_.clear();
        }
        work_.notify_all();
        for (std::thread& t : threads_) t.join();
        threads_.clear();
    }

    std::mutex mutex_;
    std::condition_variable work_, done_;
    std::deque<TSlot*> queue_;
    bool stop_ = false;
    std::vector<std::thread> threads_;
};

namespace {

// Where a piece may end: just after its last line break, but not after a CR that ends the
// bytes read, whose LF may still come. 0 where there is no such break.
std::size_t LastCut(std::string_view bytes) {
    std::size_t end = bytes.size();
    if (end > 0 && bytes[end - 1] == '\r') --end;
    const char* const p = bytes.data();
    const void* lf = ::memrchr(p, '\n', end);
    const std::size_t from = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - p) : 0;
    // A lone CR after the last LF, if any (rare: the search stays within the last line).
    const void* cr = ::memrchr(p + from, '\r', end - from);
    if (cr) return static_cast<std::size_t>(static_cast<const char*>(cr) - p) + 1;
    return lf ? from + 1 : 0;
}

} // namespace

TConversionStream::TConversionStream(const TTextConverter& converter, unsigned threads,
                                     std::size_t pieceBytes, std::size_t holdBytes)
    : converter_(converter.Target(), converter.Breaks(), converter.Row(), converter.Repair()),
      threads_(threads < 1 ? 1 : threads), pieceBytes_(pieceBytes < 1 ? 1 : pieceBytes),
      holdBytes_(holdBytes) {}

TConversionStream::~TConversionStream() = default;

bool TConversionStream::ReadPiece(const TStreamRead& read, TSlot& slot,
                                  const std::function<void()>& beforeLong) {
    struct TCount {
        TConversionStream& stream;
        TSlot& slot;
        ~TCount() {
            stream.held_.Change(slot.bytes, slot.in.size());
            stream.held_.Change(stream.carryHeld_, stream.carry_.size());
        }
    } count{*this, slot};
    slot.in.Clear();
    slot.in.Append(carry_.View());
    carry_.Clear();
    std::size_t want = pieceBytes_;
    std::size_t searched = 0; // no cut lies before this, but after a CR that ended the bytes
    for (;;) {
        while (!ended_ && slot.in.size() < want) {
            const std::size_t room = want - slot.in.size();
            const std::size_t got = read(slot.in.Room(room), room);
            if (got == 0) {
                ended_ = true;
                break;
            }
            slot.in.Commit(got);
        }
        if (ended_) return !slot.in.empty(); // the rest of the text is the last piece
        const std::size_t from = searched > 0 ? searched - 1 : 0;
        if (const std::size_t cut = LastCut(slot.in.View().substr(from)); cut > 0) {
            carry_.Append(slot.in.View().substr(from + cut));
            slot.in.Resize(from + cut);
            return true;
        }
        // A line longer than a piece: the piece grows a piece at a time until the line ends, so
        // that it holds little more than the line.
        searched = slot.in.size();
        want = slot.in.size() + pieceBytes_;
        if (!slot.longPiece && slot.in.size() / kLongPiece > pieceBytes_) {
            beforeLong();
            slot.longPiece = true;
        }
    }
}

void TConversionStream::Prepare(TSlot& slot) const {
    const TFormState state = form_.load();
    const bool utf8 = state == TFormState::Utf8 || state == TFormState::Assumed;
    slot.form = utf8 ? TFileForm::Utf8 : TFileForm::Mixed;
    // While the form is open, a piece that is no UTF-8 settles it; once the look-ahead has
    // found UTF-8, such a piece is a text that changed.
    slot.askUtf8 = state == TFormState::Open || state == TFormState::Utf8;
}

void TConversionStream::Done(TSlot& slot) {
    held_.Change(slot.bytes, 0);
    if (slot.longPiece) {
        // Its room goes with it, and the next long piece may be read.
        slot.in.Release();
        slot.out.Release();
        slot.longPiece = false;
        longDone_();
    }
}

void TConversionStream::Deliver(TSlot& slot) {
    (*write_)(slot.out.View(), slot.same);
    changed_ = changed_ || !slot.same;
    report_->Append(slot.report);
    taken_ += slot.in.size();
    Done(slot);
}

void TConversionStream::Hold(TSlot& slot) {
    holding_ = true;
    heldText_.Append(slot.in.View());
    heldEnds_.push_back(heldText_.size());
    held_.Change(heldCount_, heldText_.size());
    taken_ += slot.in.size();
    Done(slot);
    if (heldText_.size() > holdBytes_) {
        // Past the bound: the text has been UTF-8 this far, and is taken as UTF-8.
        form_ = TFormState::Assumed;
        ReleaseHeld(TFileForm::Utf8);
    }
}

void TConversionStream::ReleaseHeld(TFileForm form) {
    std::size_t from = 0;
    for (const std::size_t end : heldEnds_) {
        const std::string_view piece = heldText_.View().substr(from, end - from);
        from = end;
        heldOut_.Clear();
        heldReport_.Clear();
        converter_.Convert(piece, form, heldOut_, heldReport_);
        held_.Change(heldCount_, heldText_.size() + heldOut_.size() + converter_.ScratchPeak());
        const bool same = heldOut_.View() == piece;
        (*write_)(heldOut_.View(), same);
        changed_ = changed_ || !same;
        report_->Append(heldReport_);
    }
    heldEnds_.clear();
    holding_ = false;
    // A hold as big as the bound gives its room back; a small one keeps it for the next run.
    if (heldText_.Capacity() > pieceBytes_ * kLongPiece) {
        heldText_.Release();
        heldOut_.Release();
    }
    heldText_.Clear();
    heldOut_.Clear();
    held_.Change(heldCount_, 0);
}

void TConversionStream::Take(TSlot& slot) {
    switch (form_.load()) {
    case TFormState::Mixed:
        return Deliver(slot);
    case TFormState::Utf8:
        if (slot.askUtf8 && !slot.wellFormed) throw EStreamTextChanged();
        [[fallthrough]];
    case TFormState::Assumed:
        // A piece converted before the form was known takes its lines that could read as
        // either again, as UTF-8.
        if (slot.form == TFileForm::Mixed && slot.report.ambiguousLineCount > 0) {
            slot.form = TFileForm::Utf8;
            slot.askUtf8 = false;
            slot.Convert();
        }
        return Deliver(slot);
    case TFormState::Open:
        break;
    }
    // The text has been UTF-8 up to this piece, which was converted as a text that is not.
    if (!slot.wellFormed) {
        form_ = TFormState::Mixed;
        if (holding_) ReleaseHeld(TFileForm::Mixed);
        return Deliver(slot);
    }
    if (holding_) return Hold(slot);
    if (slot.report.ambiguousLineCount == 0) return Deliver(slot);
    // The first line that could read as either, in a text UTF-8 so far.
    if (!*lookAhead_) return Hold(slot);
    if ((*lookAhead_)(taken_ + slot.in.size())) {
        form_ = TFormState::Utf8;
        slot.form = TFileForm::Utf8;
        slot.Convert();
    } else {
        form_ = TFormState::Mixed;
    }
    Deliver(slot);
}

bool TConversionStream::Run(const TStreamRead& read, const TStreamWrite& write,
                            TConversionReport& report, const TStreamLookAhead& lookAhead) {
    report.Clear();
    carry_.Clear();
    ended_ = false;
    for (const std::unique_ptr<TSlot>& slot : slots_) {
        slot->bytes = 0;
        slot->longPiece = false;
    }
    carryHeld_ = 0;
    held_.now = 0;
    held_.peak = 0;
    form_ = TFormState::Open;
    write_ = &write;
    lookAhead_ = &lookAhead;
    report_ = &report;
    taken_ = 0;
    changed_ = false;
    holding_ = false;
    heldText_.Clear();
    heldEnds_.clear();
    heldCount_ = 0;
    // The state the reading thread and this one share, from here on.
    std::mutex mutex;
    std::condition_variable changedState;
    bool readDone = false, stop = false;
    bool longHeld = false; // a long piece has been read and not handed on
    struct TStop {};
    auto enterLong = [&] {
        std::unique_lock<std::mutex> lock(mutex);
        changedState.wait(lock, [&] { return stop || !longHeld; });
        if (stop) throw TStop{};
        longHeld = true;
    };
    longDone_ = [&] {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            longHeld = false;
        }
        changedState.notify_all();
    };
    // Nothing of this run is used past it.
    struct TForget {
        TConversionStream& stream;
        ~TForget() {
            stream.longDone_ = nullptr;
            stream.write_ = nullptr;
            stream.lookAhead_ = nullptr;
            stream.report_ = nullptr;
        }
    } forget{*this};
    // The text held back at the end: the text was UTF-8 throughout.
    auto finish = [&] {
        if (holding_) {
            form_ = TFormState::Utf8;
            ReleaseHeld(TFileForm::Utf8);
        }
        return changed_;
    };

    const std::size_t slots = threads_ > 1 ? threads_ + 2 : 1;
    while (slots_.size() < slots) slots_.push_back(std::make_unique<TSlot>(converter_, held_));
    TSlot& first = *slots_[0];
    if (!ReadPiece(read, first, enterLong)) return false;
    if (ended_ || threads_ <= 1) {
        // One piece, or one thread: each piece converted here, between the reads and writes.
        do {
            Prepare(first);
            first.Convert();
            Take(first);
        } while (ReadPiece(read, first, enterLong));
        return finish();
    }

    // Three stages at once: a thread reads ahead into the free slots and hands each piece to
    // the workers, the workers convert, and this thread hands the results on in text order.
    // Reading and writing then overlap, as they must for the kernel's copies not to add up.
    TWorkers workers(threads_);
    std::deque<TSlot*> pending{&first}; // handed to the workers, in text order
    std::vector<TSlot*> free;
    for (std::size_t i = slots; i-- > 1;) free.push_back(slots_[i].get());
    std::exception_ptr readError;
    Prepare(first);
    workers.Submit(&first);
    std::thread reader([&] {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            changedState.wait(lock, [&] { return stop || !free.empty(); });
            if (stop) break;
            TSlot* slot = free.back();
            free.pop_back();
            lock.unlock();
            bool got = false;
            try {
                got = ReadPiece(read, *slot, enterLong);
            } catch (...) {
                readError = std::current_exception();
            }
            if (got) {
                Prepare(*slot);
                workers.Submit(slot);
            }
            lock.lock();
            if (!got) {
                free.push_back(slot);
                break;
            }
            pending.push_back(slot);
            changedState.notify_all();
        }
        readDone = true;
        changedState.notify_all();
    });
    struct TJoin {
        std::thread& thread;
        std::mutex& mutex;
        std::condition_variable& state;
        bool& stop;
        ~TJoin() {
            {
                const std::lock_guard<std::mutex> lock(mutex);
                stop = true;
            }
            state.notify_all();
            thread.join();
        }
    } join{reader, mutex, changedState, stop};

    for (;;) {
        TSlot* slot = nullptr;
        {
            std::unique_lock<std::mutex> lock(mutex);
            changedState.wait(lock, [&] { return readDone || !pending.empty(); });
            if (pending.empty()) break;
            slot = pending.front();
            pending.pop_front();
        }
        workers.Wait(slot);
        if (slot->error) std::rethrow_exception(slot->error);
        Take(*slot);
        {
            const std::lock_guard<std::mutex> lock(mutex);
            free.push_back(slot);
        }
        changedState.notify_all();
    }
    if (readError) std::rethrow_exception(readError);
    return finish();
}

} // namespace orvelin
