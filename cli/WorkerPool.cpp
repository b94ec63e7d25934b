/*
 * Worker threads claim short runs of items under one mutex, work on them unlocked and mark each
 * one done, while the calling thread waits for the items in order and delivers them. The distance
 * between next_ and delivered_ throttles the workers, which sleep when it reaches ahead_. Nothing
 * resets these counters, so with several threads a pool serves a single Run.
 */
#include "cli/WorkerPool.h"

#include <algorithm>
#include <exception>
#include <thread>

namespace orvelin::conv {
namespace {

// Items a thread takes at once, at most: runs of neighbours, shorter towards the end, so that
// the last ones spread over the threads.
constexpr std::size_t kMaxRun = 16;
// Items each thread may be ahead of the deliveries: a slow item holds the others back only
// after this many.
constexpr std::size_t kAheadPerThread = 64;

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

} // namespace

unsigned TOrderedPool::DefaultThreads() {
    const unsigned cores = std::thread::hardware_concurrency();
    // hardware_concurrency may return 0 when the count is unknown; the clamp makes that 1.
    return std::clamp(cores, 1u, kMaxDefaultThreads);
}

TOrderedPool::TOrderedPool(std::size_t count, unsigned threads)
    : count_(count), threads_(std::max(threads, 1u)), ahead_(kAheadPerThread * threads_),
      done_(count, 0), awaited_(kNone) {}

void TOrderedPool::Finished(std::size_t item) {
    bool deliver = false, others = false;
    {
        // Setting done_ and reading the waiters under one lock means no wake-up is lost: whoever
        // registers later finds the item already done.
        const std::lock_guard lock(mutex_);
        done_[item] = 1;
        deliver = awaited_ == item;
        others = waitingForItem_ > 0;
    }
    if (deliver) delivery_.notify_one();
    if (others) finished_.notify_all();
}

void TOrderedPool::WaitFor(std::size_t item) {
    std::unique_lock lock(mutex_);
    if (done_[item] != 0) return;
    ++waitingForItem_;
    finished_.wait(lock, [&] { return done_[item] != 0; });
    --waitingForItem_;
}

void TOrderedPool::Worker(const std::function<void(std::size_t, unsigned)>& work, unsigned thread) {
    for (;;) {
        std::size_t begin = 0, end = 0;
        {
            std::unique_lock lock(mutex_);
            if (next_ < count_ && next_ - delivered_ >= ahead_) {
                // Woken once half the room is free again, not for every delivery.
                ++waitingForRoom_;
                // With 4 threads ahead_ is 256, so workers pause at a lead of 256 and resume at
                // 128. The first test lets stop() end the wait.
                room_.wait(lock,
                           [&] { return next_ >= count_ || next_ - delivered_ <= ahead_ / 2; });
                --waitingForRoom_;
            }
            if (next_ >= count_) return;
            // With 4 threads and 1000 items left, 1000 / 16 = 62 is cut to 16; 40 left give 2, and
            // fewer than 16 give 0, raised to 1.
            const std::size_t run =
                std::clamp<std::size_t>((count_ - next_) / (std::size_t{4} * threads_), 1, kMaxRun);
            begin = next_;
            end = next_ = std::min(begin + run, count_);
        }
        for (std::size_t i = begin; i < end; ++i) {
            work(i, thread);
            Finished(i);
        }
    }
}

void TOrderedPool::Run(const std::function<void(std::size_t, unsigned)>& work,
                       const std::function<void(std::size_t)>& deliver) {
    if (threads_ == 1) {
        for (std::size_t i = 0; i < count_; ++i) {
            work(i, 0);
            // Still needed here, since work may call WaitFor, which then returns at once for
            // earlier items.
            done_[i] = 1;
            deliver(i);
        }
        return;
    }

    std::vector<std::thread> pool;
    auto stop = [&] {
        {
            const std::lock_guard lock(mutex_);
            next_ = count_; // nothing more is taken
        }
        room_.notify_all();
        for (std::thread& t : pool) t.join();
    };
    // Covers starting the threads too: destroying a joinable std::thread would terminate the
    // program, so those already started are joined first.
    try {
        pool.reserve(threads_);
        for (unsigned t = 0; t < threads_; ++t)
            pool.emplace_back([this, &work, t] { Worker(work, t); });
        for (std::size_t i = 0; i < count_; ++i) {
            {
                std::unique_lock lock(mutex_);
                awaited_ = i;
                delivery_.wait(lock, [&] { return done_[i] != 0; });
                awaited_ = kNone;
            }
            deliver(i);
            bool room = false;
            {
                const std::lock_guard lock(mutex_);
                delivered_ = i + 1;
                room = waitingForRoom_ > 0 && next_ - delivered_ <= ahead_ / 2;
            }
            if (room) room_.notify_all();
        }
    } catch (...) {
        stop();
        throw;
    }
    stop();
}

} // namespace orvelin::conv
