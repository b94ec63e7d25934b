// Work on many items by several threads, with the results taken in the items' order.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <vector>

namespace orvelin::conv {

// Runs work(i) for every i below `count` on a number of threads, and deliver(i) on the calling
// thread in the order of i, each as soon as work(i) and every delivery before it are done.
// Threads take the items in order, a few neighbours at a time (neighbours tend to share a
// folder, and files in one folder are created and renamed under one lock), and never run more
// than a bounded number of items ahead of the deliveries. With one thread there is none but
// the caller's: work(i) and deliver(i) alternate on it.
class TOrderedPool {
public:
    // The threads a run uses unless told: one per core, at most kMaxDefaultThreads.
    static constexpr unsigned kMaxDefaultThreads = 16;
    static unsigned DefaultThreads();

    TOrderedPool(std::size_t count, unsigned threads);
    TOrderedPool(const TOrderedPool&) = delete;
    TOrderedPool& operator=(const TOrderedPool&) = delete;

    // `work` gets the item and the number of the thread doing it, below Threads(); it must not
    // throw. An exception from `deliver` stops the run: no item is started after it, the
    // threads are joined, and it is thrown on.
    void Run(const std::function<void(std::size_t item, unsigned thread)>& work,
             const std::function<void(std::size_t item)>& deliver);

    // From work(i), for an item j below i: waits until work(j) has finished. Items are taken in
    // order and each thread works through its own in order, so j has always been taken.
    void WaitFor(std::size_t item);

    unsigned Threads() const { return threads_; }

private:
    void Worker(const std::function<void(std::size_t, unsigned)>& work, unsigned thread);
    void Finished(std::size_t item);

    const std::size_t count_;
    const unsigned threads_;
    const std::size_t ahead_; // items taken at most before the next delivery

    // Each wait has its own condition, signalled only when someone waits on it: a run of small
    // files finishes thousands of items a second, and waking every thread for each of them
    // costs more than the work.
    std::mutex mutex_;
    std::condition_variable delivery_; // the item the deliveries wait for has finished
    std::condition_variable finished_; // some work(i) finished, for WaitFor
    std::condition_variable room_;     // the deliveries have made room to take more items
    std::vector<char> done_;
    std::size_t next_ = 0;      // the first item not taken yet
    std::size_t delivered_ = 0; // the items delivered
    std::size_t awaited_;       // the item the deliveries wait for, or none
    unsigned waitingForItem_ = 0, waitingForRoom_ = 0;
};

} // namespace orvelin::conv
