// Open, the two saves and the script switch over the real editor control (offscreen), on
// prefixes of a large TIS-620 PHP file, each beside its baseline: handing the same UTF-8 text to
// the control in one call, and writing the same bytes with one write call. Also the cost of
// one keystroke at the end of the document.
//
//   ORVELIN_BENCH_CORPUS=<folder with php_tis620.php> document_bench [benchmark flags]
//
// Counters: MB = megabytes of UTF-8 text in the editor; peak_rss_MB = the process's peak
// resident memory so far (meaningful when one benchmark runs per process).
#include "app/editor/Scintilla.h"
#include "app/editor/SynEditLines.h"
#include "app/editor/TSynEdit.h"
#include "app/editor/TSynPHPSyn.h"
#include "app/editor/TextOffsets.h"
#include "codec/ScriptCodec.h"
#include "document/AnsiFold.h"
#include "document/DocumentCommands.h"
#include "document/FileIO.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QKeyEvent>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

using namespace orvelin;

namespace {

std::string CorpusFile() {
    const char* dir = std::getenv("ORVELIN_BENCH_CORPUS");
    return std::string(dir ? dir : "build-bench/corpus") + "/php_tis620.php";
}

// The first `eighths`/8 of the corpus file, cut after a line break, in a file of its own. Copied
// a piece at a time, so that the benchmarks' peak memory is their own.
const std::string& Prefix(int eighths) {
    static std::map<int, std::string> paths;
    auto it = paths.find(eighths);
    if (it != paths.end()) return it->second;
    std::ifstream in(CorpusFile(), std::ios::binary | std::ios::ate);
    if (!in) {
        std::fprintf(stderr, "document_bench: no corpus at %s\n", CorpusFile().c_str());
        std::exit(2);
    }
    const auto size = static_cast<std::size_t>(in.tellg());
    in.seekg(0);
    const std::string path = "/tmp/orvelin-bench-" + std::to_string(eighths) + ".php";
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    const std::size_t want = size * static_cast<std::size_t>(eighths) / 8;
    std::vector<char> piece(1 << 20);
    std::size_t copied = 0;
    bool done = false;
    while (!done) {
        in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
        std::size_t n = static_cast<std::size_t>(in.gcount());
        if (n == 0) break;
        if (copied + n >= want) {
            // Up to the first line break at or after the wanted size.
            const std::size_t from = want > copied ? want - copied : 0;
            const void* lf = from < n ? std::memchr(piece.data() + from, '\n', n - from) : nullptr;
            if (lf) {
                n = static_cast<std::size_t>(static_cast<const char*>(lf) - piece.data()) + 1;
                done = true;
            }
        }
        out.write(piece.data(), static_cast<std::streamsize>(n));
        copied += n;
    }
    return paths[eighths] = path;
}

struct Editor {
    Editor() : edit(std::make_unique<TSynEdit>()), lines(*edit) {
        edit->resize(944, 597);
        edit->show();
        QCoreApplication::processEvents();
    }
    void Paint() {
        edit->repaint();
        QCoreApplication::processEvents();
    }
    std::unique_ptr<TSynEdit> edit;
    TSynEditLines lines;
};

// Made on first use, and gone before the application object is.
std::unique_ptr<Editor>& EditorSlot() {
    static std::unique_ptr<Editor> editor;
    return editor;
}
Editor& TheEditor() {
    if (!EditorSlot()) EditorSlot() = std::make_unique<Editor>();
    return *EditorSlot();
}

double PeakRssMb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void Report(benchmark::State& state, std::size_t bytes) {
    state.SetBytesProcessed(static_cast<int64_t>(bytes) * static_cast<int64_t>(state.iterations()));
    state.counters["MB"] = static_cast<double>(bytes) / 1e6;
    state.counters["peak_rss_MB"] = PeakRssMb();
}

// The document as the editor holds it after opening prefix `eighths`.
std::string OpenedText(int eighths) {
    Editor& e = TheEditor();
    CurrentScript = 0;
    OpenDocument(e.lines, QString::fromStdString(Prefix(eighths)));
    const std::string_view text = e.edit->Bytes();
    return std::string(text);
}

void WriteOnce(const std::string& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
        std::abort();
    ::fsync(fd);
    ::close(fd);
}

std::string WithCrLf(std::string_view lf) {
    std::string out;
    out.reserve(lf.size() + lf.size() / 40);
    for (char c : lf) {
        if (c == '\n') out += '\r';
        out += c;
    }
    if (!lf.empty()) out += "\r\n";
    return out;
}

void BM_HandUtf8ToTheControl(benchmark::State& state) {
    const std::string text = OpenedText(static_cast<int>(state.range(0)));
    Editor& e = TheEditor();
    for (auto _ : state) {
        e.edit->ClearAll();
        e.edit->AppendBytes(text, true);
        e.Paint();
    }
    Report(state, text.size());
}

void BM_Open(benchmark::State& state) {
    const int eighths = static_cast<int>(state.range(0));
    const QString path = QString::fromStdString(Prefix(eighths));
    Editor& e = TheEditor();
    CurrentScript = 0;
    for (auto _ : state) {
        OpenDocument(e.lines, path);
        e.Paint();
    }
    Report(state, e.edit->Bytes().size());
}

void BM_WriteSameBytesOnce(benchmark::State& state) {
    const std::string bytes = WithCrLf(OpenedText(static_cast<int>(state.range(0))));
    for (auto _ : state) WriteOnce("/tmp/orvelin-bench-out.php", bytes);
    Report(state, bytes.size());
}

void BM_SaveUtf8(benchmark::State& state) {
    OpenedText(static_cast<int>(state.range(0)));
    Editor& e = TheEditor();
    for (auto _ : state) SaveDocumentUtf8(e.lines, QStringLiteral("/tmp/orvelin-bench-out.php"));
    Report(state, e.edit->Bytes().size());
}

void BM_WriteAnsiBytesOnce(benchmark::State& state) {
    const std::string text = OpenedText(static_cast<int>(state.range(0)));
    const std::string ansi = ScriptUtf8ToAnsi(WithCrLf(text)); // CR LF passes unchanged
    for (auto _ : state) WriteOnce("/tmp/orvelin-bench-out.php", ansi);
    Report(state, ansi.size());
}

void BM_SaveAnsi(benchmark::State& state) {
    OpenedText(static_cast<int>(state.range(0)));
    Editor& e = TheEditor();
    for (auto _ : state) SaveDocumentAnsi(e.lines, QStringLiteral("/tmp/orvelin-bench-out.php"));
    Report(state, e.edit->Bytes().size());
}

// The CPU part of "Save Type ANSI": the editor's text folded into pieces that go nowhere.
void BM_FoldAnsiOnly(benchmark::State& state) {
    OpenedText(static_cast<int>(state.range(0)));
    Editor& e = TheEditor();
    std::size_t folded = 0;
    for (auto _ : state) {
        folded = 0;
        FoldTextCrLf(0, e.edit->Bytes(), [&](std::string_view piece) { folded += piece.size(); });
    }
    benchmark::DoNotOptimize(folded);
    Report(state, e.edit->Bytes().size());
}

void BM_SwitchScript(benchmark::State& state) {
    OpenedText(static_cast<int>(state.range(0)));
    Editor& e = TheEditor();
    std::int32_t row = 0;
    for (auto _ : state) {
        row = row == 0 ? 1 : 0;
        SwitchScript(e.lines, row);
        e.Paint();
    }
    if (row != 0) SwitchScript(e.lines, 0);
    Report(state, e.edit->Bytes().size());
}

// The editor holding the corpus prefix of `eighths` (a tiny file for 0), then `tail` typed in
// silently at its end and the caret `back` characters left of the end, painted and styled.
void EditorAtTheEnd(int eighths, const QByteArray& tail = {}, int back = 0) {
    if (eighths > 0)
        OpenedText(eighths);
    else {
        TheEditor().edit->ClearAll();
        TheEditor().edit->AppendBytes("<?php\n$a = 'x';\n", true);
    }
    Editor& e = TheEditor();
    const TScintilla sci(*e.edit);
    sci.Call(TSci::SCI_DOCUMENTEND);
    if (!tail.isEmpty()) sci.CallText(TSci::SCI_ADDTEXT, tail.size(), tail.constData());
    for (int i = 0; i < back; ++i) sci.Call(TSci::SCI_CHARLEFT);
    e.Paint();
    // The jump styled the view at once and the rest in the background: let that finish.
    while (e.edit->Highlighter().CatchingUp()) QCoreApplication::processEvents();
}

// A key press: its key and the text it types.
struct TPress {
    int key;
    QString text;
};

// Times `presses`, each followed by its repaint, once per iteration. The slowest iteration
// too: a stall on one of them (a buffer that grows, a walk over the text) hides in the mean.
void TimePresses(benchmark::State& state, const std::vector<TPress>& presses) {
    Editor& e = TheEditor();
    double worst = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (const TPress& p : presses) {
            QKeyEvent press(QEvent::KeyPress, p.key, Qt::NoModifier, p.text);
            QApplication::sendEvent(e.edit.get(), &press);
            e.Paint();
        }
        worst = std::max(worst, std::chrono::duration<double, std::milli>(
                                    std::chrono::steady_clock::now() - start)
                                    .count());
    }
    Report(state, e.edit->Bytes().size());
    state.counters["worst_ms"] = worst;
}

// One typed character at the end of the document, with the repaint it causes.
void BM_Keystroke(benchmark::State& state) {
    EditorAtTheEnd(static_cast<int>(state.range(0)));
    TimePresses(state, {{Qt::Key_X, QStringLiteral("x")}});
}

// One Thai character typed and the caret stepped back over it, in a Thai comment line at the
// end of the document, with the repaints: the caret's cells are found on its line.
void BM_ThaiKeystroke(benchmark::State& state) {
    EditorAtTheEnd(static_cast<int>(state.range(0)),
                   "\n// " + QStringLiteral("ที่นี่มีน้ำใจ ก็ได้ครับ ").repeated(8).toUtf8(), 40);
    TimePresses(state, {{0, QStringLiteral("ก")}, {Qt::Key_Left, QString()}});
}

// What a screen reader's first question costs: the control's index of characters per line,
// made over the whole text, and the character offset of the end of the text through it.
void BM_CharacterIndex(benchmark::State& state) {
    OpenedText(static_cast<int>(state.range(0)));
    Editor& e = TheEditor();
    const TTextOffsets offsets(*e.edit);
    const TScintilla sci(*e.edit);
    for (auto _ : state) {
        sci.Call(TSci::SCI_ALLOCATELINECHARACTERINDEX, TSci::SC_LINECHARACTERINDEX_UTF16);
        benchmark::DoNotOptimize(offsets.OffsetOf(sci.Length()));
        state.PauseTiming();
        sci.Call(TSci::SCI_RELEASELINECHARACTERINDEX, TSci::SC_LINECHARACTERINDEX_UTF16);
        state.ResumeTiming();
    }
    Report(state, e.edit->Bytes().size());
}

const std::vector<int64_t> kEighths = {1, 2, 4, 8}; // 25, 50, 100 and 200 MB of UTF-8

void Sizes(benchmark::internal::Benchmark* b) {
    for (int64_t e : kEighths) b->Arg(e);
    b->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
}

BENCHMARK(BM_HandUtf8ToTheControl)->Apply(Sizes);
BENCHMARK(BM_Open)->Apply(Sizes);
BENCHMARK(BM_WriteSameBytesOnce)->Apply(Sizes);
BENCHMARK(BM_SaveUtf8)->Apply(Sizes);
BENCHMARK(BM_WriteAnsiBytesOnce)->Apply(Sizes);
BENCHMARK(BM_SaveAnsi)->Apply(Sizes);
BENCHMARK(BM_FoldAnsiOnly)->Apply(Sizes);
BENCHMARK(BM_SwitchScript)->Apply(Sizes);
BENCHMARK(BM_CharacterIndex)->Apply(Sizes);
BENCHMARK(BM_Keystroke)
    ->Arg(0)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(50);
BENCHMARK(BM_ThaiKeystroke)
    ->Arg(0)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(50);

} // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    EditorSlot().reset();
    return 0;
}
