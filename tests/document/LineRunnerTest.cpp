#include "document/LineRunner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sched.h>
#elif defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// windows.h before tlhelp32.h
#include <tlhelp32.h>
#endif

namespace orvelin {
namespace {

// Where the text comes from in a run: whole in memory, or read in reads of at most readBytes.
struct TSourceKind {
    bool streamed;
    std::size_t readBytes;
};

const TSourceKind kSources[] = {{false, 0}, {true, 1}, {true, 5}, {true, 1 << 20}};

// What a run handed on: the pieces as delivered, each with the offset it said it had.
struct TRunSeen {
    std::vector<std::string> pieces;
    std::vector<std::uint64_t> offsets;
    std::string out;
};

// A transform that does real work on every line: each line's bytes reversed, its break kept.
void ReverseLines(TLineRunner::TPiece& piece) {
    std::string_view text = piece.text;
    while (!text.empty()) {
        std::size_t end = text.find_first_of("\r\n");
        if (end == std::string_view::npos) end = text.size();
        std::size_t next = end;
        if (next < text.size() && text[next] == '\r') ++next;
        if (next < text.size() && text[next] == '\n') ++next;
        const std::string line(text.rbegin() + static_cast<std::ptrdiff_t>(text.size() - end),
                               text.rend());
        piece.out.Append(line);
        piece.out.Append(text.substr(end, next - end));
        text.remove_prefix(next);
    }
}

std::string ReverseLinesOf(std::string_view text) {
    TLineRunner::TPiece piece;
    piece.text = text;
    ReverseLines(piece);
    return std::string(piece.out.View());
}

// Reads `text` a piece at a time, at most `readBytes` per call, as a file or a pipe gives it.
TLineRunner::TRead ReaderOf(std::string_view text, std::size_t readBytes) {
    return [text, readBytes, at = std::size_t{0}](char* to, std::size_t room) mutable {
        const std::size_t n = std::min({room, readBytes, text.size() - at});
        text.copy(to, n, at);
        at += n;
        return n;
    };
}

// Runs the text through `runner`, from the source given.
TRunSeen RunThrough(TLineRunner& runner, std::string_view text, TSourceKind source,
                    const TLineRunner::TTransform& transform = ReverseLines) {
    TRunSeen seen;
    const TLineRunner::TDeliver deliver = [&](TLineRunner::TPiece& piece) {
        seen.pieces.emplace_back(piece.text);
        seen.offsets.push_back(piece.offset);
        seen.out += piece.out.View();
    };
    if (!source.streamed) {
        runner.Run(text, transform, deliver);
        return seen;
    }
    runner.Run(ReaderOf(text, source.readBytes), transform, deliver);
    return seen;
}

// The position just past the first line break of `piece`, or npos.
std::size_t FirstBreakEnd(std::string_view piece) {
    const std::size_t at = piece.find_first_of("\r\n");
    if (at == std::string_view::npos) return at;
    return piece.compare(at, 2, "\r\n") == 0 ? at + 2 : at + 1;
}

std::string Where(std::string_view text, std::size_t pieceBytes, unsigned threads,
                  TSourceKind source) {
    return "text of " + std::to_string(text.size()) + " bytes, pieces of " +
           std::to_string(pieceBytes) + ", " + std::to_string(threads) + " threads, " +
           (source.streamed ? "read " + std::to_string(source.readBytes) + " at a time"
                            : std::string("in memory"));
}

TEST(LineRunnerTest, PiecesAreWholeLinesInOrderWhateverThePieceSizeThreadsAndSource) {
    std::string mixed;
    std::mt19937 rng(7);
    const char* const units[] = {"a", "bc", "\n", "\r\n", "\r", "\xE0\xB8\x81", "\n\r", " "};
    std::uniform_int_distribution<std::size_t> unit(0, std::size(units) - 1);
    while (mixed.size() < 3000) mixed += units[unit(rng)];
    const std::string texts[] = {
        "",
        "one line without a break",
        "a\nb\n",
        "a\r\nb\r\nc",
        "x\r\r\n\n\ry",
        std::string(100, 'z') + "\r\n" + std::string(3, 'y') + "\r" + std::string(70, 'x'),
        mixed,
    };
    for (const std::string& text : texts)
        for (const std::size_t pieceBytes : {std::size_t{1}, std::size_t{2}, std::size_t{3},
                                             std::size_t{16}, std::size_t{1} << 20})
            for (const unsigned threads : {1u, 3u, 8u})
                for (const TSourceKind source : kSources) {
                    const std::string where = Where(text, pieceBytes, threads, source);
                    TLineRunner runner(threads, pieceBytes);
                    const TRunSeen seen = RunThrough(runner, text, source);
                    ASSERT_EQ(seen.out, ReverseLinesOf(text)) << where;
                    std::uint64_t at = 0;
                    for (std::size_t i = 0; i < seen.pieces.size(); ++i) {
                        const std::string& piece = seen.pieces[i];
                        ASSERT_FALSE(piece.empty()) << where;
                        ASSERT_EQ(seen.offsets[i], at) << where << ", piece " << i;
                        ASSERT_EQ(text.compare(at, piece.size(), piece), 0) << where;
                        at += piece.size();
                        if (at == text.size()) continue;
                        // Cut just after a break, and never between a CR and its LF.
                        const char last = piece.back();
                        ASSERT_TRUE(last == '\n' || (last == '\r' && text[at] != '\n'))
                            << where << ", piece " << i << " ends inside a line";
                        // A piece longer than asked for only because its first line is.
                        if (piece.size() > pieceBytes + 1) {
                            ASSERT_GE(FirstBreakEnd(piece), pieceBytes) << where << ", piece " << i;
                        }
                    }
                    ASSERT_EQ(at, text.size()) << where;
                }
}

// One thread does all on the caller. With several, the pieces are transformed on threads of
// their own (the caller takes a piece only where no thread has yet), and always delivered on
// the caller.
TEST(LineRunnerTest, TransformsRunOnTheCallerAloneOrOnThreadsAndDeliveriesOnTheCaller) {
    std::string text;
    for (int i = 0; i < 1000; ++i) text += "line " + std::to_string(i) + "\n";
    for (const unsigned threads : {1u, 4u})
        for (const TSourceKind source : kSources) {
            const std::string where = Where(text, 64, threads, source);
            TLineRunner runner(threads, 64);
            const std::thread::id caller = std::this_thread::get_id();
            std::atomic<int> onCaller{0}, elsewhere{0};
            const TLineRunner::TTransform transform = [&](TLineRunner::TPiece& piece) {
                (std::this_thread::get_id() == caller ? onCaller : elsewhere)++;
                // Long enough that the threads are up and take their share. A spin: a sleep
                // this short is none on Windows, whose sleeps are counted in milliseconds.
                const auto until =
                    std::chrono::steady_clock::now() + std::chrono::microseconds(100);
                while (std::chrono::steady_clock::now() < until) {
                }
                ReverseLines(piece);
            };
            int deliveredElsewhere = 0;
            std::string out;
            const TLineRunner::TDeliver deliver = [&](TLineRunner::TPiece& piece) {
                deliveredElsewhere += std::this_thread::get_id() == caller ? 0 : 1;
                out += piece.out.View();
            };
            if (source.streamed)
                runner.Run(ReaderOf(text, source.readBytes), transform, deliver);
            else
                runner.Run(text, transform, deliver);
            EXPECT_EQ(out, ReverseLinesOf(text)) << where;
            EXPECT_EQ(deliveredElsewhere, 0) << where;
            if (threads == 1) {
                EXPECT_EQ(elsewhere.load(), 0) << where;
            } else {
                EXPECT_GT(elsewhere.load(), onCaller.load()) << where;
            }
        }
}

// A line many pieces long is handed on whole, one such piece at a time, and its room goes.
TEST(LineRunnerTest, ALineLongerThanAPieceGrowsItsPieceOneAtATime) {
    constexpr std::size_t kPiece = 1000;
    const std::string longLine(20 * kPiece, 'L');
    std::string text;
    for (int i = 0; i < 3; ++i)
        text.append("short\n").append(longLine).append("\r\n").append(longLine).append("\n");
    text += "end";
    for (const unsigned threads : {1u, 4u})
        for (const TSourceKind source : {TSourceKind{true, 7}, TSourceKind{true, 1 << 20}}) {
            const std::string where = Where(text, kPiece, threads, source);
            TLineRunner runner(threads, kPiece);
            std::atomic<int> longNow{0}, longMost{0};
            const auto isLong = [&](const TLineRunner::TPiece& piece) {
                return piece.text.size() > TLineRunner::kLongPiece * kPiece;
            };
            std::string out;
            std::size_t longPieces = 0;
            runner.Run(
                ReaderOf(text, source.readBytes),
                [&](TLineRunner::TPiece& piece) {
                    if (isLong(piece)) {
                        const int now = ++longNow;
                        int most = longMost.load();
                        while (now > most && !longMost.compare_exchange_weak(most, now)) {
                        }
                    }
                    ReverseLines(piece);
                },
                [&](TLineRunner::TPiece& piece) {
                    if (isLong(piece)) {
                        ++longPieces;
                        EXPECT_EQ(piece.text.find(longLine), 0u) << where;
                        // Slow, so that a second long piece read meanwhile would be seen.
                        std::this_thread::sleep_for(std::chrono::milliseconds(20));
                        --longNow;
                    }
                    out += piece.out.View();
                });
            EXPECT_EQ(out, ReverseLinesOf(text)) << where;
            EXPECT_EQ(longPieces, 6u) << where;
            EXPECT_EQ(longMost.load(), 1) << where << ": long pieces held at once";
            // What grew for the long lines has been given back.
            EXPECT_LT(runner.RoomBytes(), longLine.size()) << where;
        }
}

// The slots and their buffers are made once: a run of many pieces, and runs after it, make no
// slot past the ring's depth and grow no buffer once the room is there.
TEST(LineRunnerTest, TheRingsSlotsAndTheirRoomAreMadeOnceAndKept) {
    constexpr std::size_t kPiece = 4096;
    std::string text;
    while (text.size() < 300 * kPiece) text += "$x = 'some text of a line';\n";
    for (const unsigned threads : {1u, 2u, 6u}) {
        TLineRunner runner(threads, kPiece);
        const TSourceKind source{true, 1 << 20};
        const std::string where = Where(text, kPiece, threads, source);
        ASSERT_EQ(RunThrough(runner, text, source).out, ReverseLinesOf(text)) << where;
        EXPECT_EQ(runner.SlotsMade(), runner.Depth()) << where;
        EXPECT_EQ(runner.Depth(), threads > 1 ? threads + 2 : 1u) << where;
        // Every slot holds the room of a piece read and of its result.
        const std::size_t room = runner.RoomBytes();
        EXPECT_GE(room, runner.Depth() * 2 * kPiece) << where;
        EXPECT_LE(room, runner.Depth() * 4 * kPiece + 2 * kPiece) << where;
        for (int again = 0; again < 3; ++again) {
            ASSERT_EQ(RunThrough(runner, text, source).out, ReverseLinesOf(text)) << where;
            ASSERT_EQ(RunThrough(runner, text, TSourceKind{false, 0}).out, ReverseLinesOf(text))
                << where;
            EXPECT_EQ(runner.SlotsMade(), runner.Depth()) << where;
            EXPECT_EQ(runner.RoomBytes(), room) << where << ", run " << again + 2;
        }
        // What the run held at once: the pieces in flight and their results.
        EXPECT_GT(runner.Held().Peak(), 0u) << where;
        EXPECT_LE(runner.Held().Peak(), runner.Depth() * 2 * (kPiece + 64) + kPiece) << where;
    }
}

// A thread that stops in the middle of a piece (the machine has put it aside) holds up that
// piece alone: the other threads read and transform the pieces after it until the ring is full,
// and not one past that.
TEST(LineRunnerTest, AThreadHeldUpInAPieceHoldsUpNoOtherPieceUpToTheRingsDepth) {
    constexpr std::size_t kPiece = 64;
    std::string text;
    for (int i = 0; i < 400; ++i) text += "line " + std::to_string(i) + "\n";
    for (const unsigned threads : {3u, 4u, 8u})
        for (const TSourceKind source : kSources)
            for (const std::size_t heldPiece : {std::size_t{0}, std::size_t{1}, std::size_t{5}}) {
                const std::string where = Where(text, kPiece, threads, source) + ", piece " +
                                          std::to_string(heldPiece) + " held up";
                TLineRunner runner(threads, kPiece);
                if (runner.Workers() < 2) GTEST_SKIP() << "fewer than 3 cores to run on";
                const std::size_t after = runner.Depth() - 1; // the slots beside the held one
                // The piece that holds this byte is held up.
                const std::uint64_t heldByte = heldPiece * kPiece;
                std::atomic<std::size_t> transformedAfter{0};
                std::size_t seenWhileHeld = 0, seenLater = 0;
                const auto transform = [&](TLineRunner::TPiece& piece) {
                    if (piece.offset <= heldByte && heldByte < piece.offset + piece.text.size()) {
                        // Waits (for seconds at most, should it never come) for the rest.
                        for (int i = 0; i < 2000 && transformedAfter.load() < after; ++i)
                            std::this_thread::sleep_for(std::chrono::milliseconds(1));
                        seenWhileHeld = transformedAfter.load();
                        // Time for a piece past the ring's depth to be read, were it read.
                        std::this_thread::sleep_for(std::chrono::milliseconds(20));
                        seenLater = transformedAfter.load();
                    } else if (piece.offset > heldByte) {
                        ++transformedAfter;
                    }
                    ReverseLines(piece);
                };
                EXPECT_EQ(RunThrough(runner, text, source, transform).out, ReverseLinesOf(text))
                    << where;
                EXPECT_EQ(seenWhileHeld, after) << where;
                EXPECT_EQ(seenLater, after) << where;
            }
}

#if defined(__linux__) || defined(_WIN32)
// The cores the process may run on, and the threads it has now.
#if defined(__linux__)
using TCores = cpu_set_t;
bool GetCores(TCores& cores) {
    return ::sched_getaffinity(0, sizeof cores, &cores) == 0;
}
bool SetCores(const TCores& cores) {
    return ::sched_setaffinity(0, sizeof cores, &cores) == 0;
}
int CountOf(const TCores& cores) {
    return CPU_COUNT(&cores);
}
// The first `n` of `all`.
TCores FirstOf(const TCores& all, int n) {
    cpu_set_t some;
    CPU_ZERO(&some);
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < n; ++cpu) {
        if (CPU_ISSET(cpu, &all)) {
            CPU_SET(cpu, &some);
            ++taken;
        }
    }
    return some;
}
std::size_t ThreadsNow() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
        ++count;
    return count;
}
#else
using TCores = DWORD_PTR;
bool GetCores(TCores& cores) {
    DWORD_PTR system = 0;
    return ::GetProcessAffinityMask(::GetCurrentProcess(), &cores, &system) != 0;
}
bool SetCores(const TCores& cores) {
    return ::SetProcessAffinityMask(::GetCurrentProcess(), cores) != 0;
}
int CountOf(const TCores& cores) {
    return __builtin_popcountll(static_cast<unsigned long long>(cores));
}
TCores FirstOf(const TCores& all, int n) {
    TCores some = 0;
    for (unsigned cpu = 0, taken = 0; cpu < 8 * sizeof(TCores) && taken < unsigned(n); ++cpu) {
        const TCores bit = TCores{1} << cpu;
        if ((all & bit) != 0) {
            some |= bit;
            ++taken;
        }
    }
    return some;
}
std::size_t ThreadsNow() {
    const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return 0;
    std::size_t count = 0;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Thread32First(snapshot, &entry); more != 0;
         more = ::Thread32Next(snapshot, &entry))
        count += entry.th32OwnerProcessID == ::GetCurrentProcessId() ? 1 : 0;
    ::CloseHandle(snapshot);
    return count;
}
#endif

// A run starts no more threads beside the calling one than the text has pieces, and none past
// the cores it may run on (one of them the calling thread's).
TEST(LineRunnerTest, ARunStartsNoMoreThreadsThanItHasPiecesOrCores) {
    constexpr std::size_t kPiece = 1000;
    const std::string line(99, 'x');
    TCores all;
    ASSERT_TRUE(GetCores(all));
    // The cores are given back however the test ends.
    struct TGiveBack {
        const TCores& all;
        ~TGiveBack() { SetCores(all); }
    } giveBack{all};
    struct TCase {
        std::size_t pieces;
        int cores; // the calling thread may run on; 0 for all it may now
        std::size_t mostBeside;
    };
    const TCase cases[] = {
        {2, 0, 2},  {3, 0, 3},  {40, 0, 8}, // a short text: the pieces bound it
        {40, 2, 1}, {40, 3, 2},             // few cores: they bound it
    };
    for (const TCase& c : cases) {
        if (c.cores > CountOf(all) || (c.cores == 0 && CountOf(all) < 10)) continue;
        if (c.cores > 0) {
            ASSERT_TRUE(SetCores(FirstOf(all, c.cores)));
        }
        std::string text;
        while (text.size() < c.pieces * kPiece - line.size()) text += line + "\n";
        for (const TSourceKind source : {TSourceKind{false, 0}, TSourceKind{true, 1 << 20}}) {
            const std::string where =
                Where(text, kPiece, 8, source) + ", " + std::to_string(c.cores) + " cores";
            TLineRunner runner(8, kPiece);
            const std::size_t before = ThreadsNow();
            std::atomic<std::size_t> most{0};
            const auto count = [&] {
                const std::size_t now = ThreadsNow();
                std::size_t seen = most.load();
                while (now > seen && !most.compare_exchange_weak(seen, now)) {
                }
            };
            const auto transform = [&](TLineRunner::TPiece& piece) {
                // Counted as the piece starts (threads that find no piece soon end) and after a
                // while, slow enough that the threads there are take their share.
                count();
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                count();
                ReverseLines(piece);
            };
            const TRunSeen seen = RunThrough(runner, text, source, transform);
            EXPECT_EQ(seen.out, ReverseLinesOf(text)) << where;
            EXPECT_EQ(seen.pieces.size(), c.pieces) << where;
            EXPECT_GT(most.load(), before) << where << ": no thread beside the caller";
            EXPECT_LE(most.load() - before, c.mostBeside) << where;
            EXPECT_EQ(ThreadsNow(), before) << where << ": a thread outlived its run";
        }
        if (c.cores > 0) {
            ASSERT_TRUE(SetCores(all));
        }
    }
}
#endif

class EFromTest : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An exception from any stage ends the run and is thrown on, after the pieces before it have
// been handed on; the runner then runs again as new.
TEST(LineRunnerTest, AnExceptionFromAnyStageEndsTheRunAndTheRunnerRunsAgain) {
    std::string text;
    for (int i = 0; i < 500; ++i) text += "line " + std::to_string(i) + "\n";
    constexpr std::size_t kPiece = 32;
    enum class TStage { Read, Transform, Deliver };
    for (const TStage stage : {TStage::Read, TStage::Transform, TStage::Deliver})
        for (const unsigned threads : {1u, 3u, 8u})
            for (const std::size_t failAt : {std::size_t{0}, std::size_t{1}, std::size_t{40}}) {
                const std::string where = "stage " + std::to_string(static_cast<int>(stage)) +
                                          ", " + std::to_string(threads) +
                                          " threads, failing at piece " + std::to_string(failAt);
                TLineRunner runner(threads, kPiece);
                std::size_t reads = 0, at = 0;
                std::vector<std::uint64_t> delivered; // where each piece handed on ends
                const auto read = [&](char* to, std::size_t room) -> std::size_t {
                    if (stage == TStage::Read && reads++ == failAt) throw EFromTest("read");
                    const std::size_t n = std::min({room, kPiece, text.size() - at});
                    text.copy(to, n, at);
                    at += n;
                    return n;
                };
                // The piece that holds this byte fails to transform.
                const std::uint64_t failByte = failAt * kPiece;
                std::atomic<std::uint64_t> failedAt{0};
                std::atomic<std::size_t> transformed{0};
                const auto transform = [&](TLineRunner::TPiece& piece) {
                    if (stage == TStage::Transform && piece.offset <= failByte &&
                        failByte < piece.offset + piece.text.size()) {
                        failedAt = piece.offset;
                        throw EFromTest("transform");
                    }
                    ++transformed;
                    ReverseLines(piece);
                };
                const auto deliver = [&](TLineRunner::TPiece& piece) {
                    if (stage == TStage::Deliver && delivered.size() == failAt)
                        throw EFromTest("deliver");
                    delivered.push_back(piece.offset + piece.text.size());
                };
                try {
                    runner.Run(read, transform, deliver);
                    ADD_FAILURE() << where << ": nothing thrown";
                } catch (const EFromTest& e) {
                    const char* const want[] = {"read", "transform", "deliver"};
                    EXPECT_STREQ(e.what(), want[static_cast<int>(stage)]) << where;
                }
                // What came before the failure came out, in order, and nothing after it.
                EXPECT_TRUE(std::is_sorted(delivered.begin(), delivered.end())) << where;
                switch (stage) {
                case TStage::Read:
                    EXPECT_LE(delivered.size(), reads) << where;
                    break;
                case TStage::Transform:
                    EXPECT_EQ(delivered.empty() ? 0 : delivered.back(), failedAt.load()) << where;
                    break;
                case TStage::Deliver:
                    EXPECT_EQ(delivered.size(), failAt) << where;
                    break;
                }
                // Stopped: no piece is taken past what the ring holds beyond the failure.
                EXPECT_LE(transformed.load(), delivered.size() + runner.Depth()) << where;
                for (const TSourceKind source : kSources) {
                    const TRunSeen seen = RunThrough(runner, text, source);
                    EXPECT_EQ(seen.out, ReverseLinesOf(text)) << where << ", then run again";
                }
            }
}

} // namespace
} // namespace orvelin
