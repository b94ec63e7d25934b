// Throughput of the line codec on large corpus files, line by line as the editor works: each
// file is read and split into lines once, outside the timed loops, and every timed pass runs
// over all of its lines. Bytes processed are the bytes of the lines, line breaks not counted.
//
// The corpus folder comes from ORVELIN_BENCH_CORPUS and holds the files of
// /work/shared/corpus/gen_corpus.py: php_tis620.php, thai_tis620.txt (ANSI form),
// php_utf8.php, thai_utf8.txt (UTF-8). Files that are missing are left out.
//
// Names: <what>/<file>, where <what> is
//   AnsiToUtf8:<kernels>, Utf8ToAnsi:<kernels>, HasThaiUtf8:<kernels>
//                        one kernel set, each line appended to one buffer
//   ValidUtf8:<kernels>  the validator of the fastest kernel set on each line of the Thai
//                        text, UTF-8 and TIS-620 (where almost every line is ill-formed)
//   ScriptAnsiToUtf8, ScriptUtf8ToAnsi
//                        the public routines, a new string per line
//   AnsiToUtf8:appended, Utf8ToAnsi:appended
//                        the grid's kernels through AppendWritten, each line onto one buffer
//   Open                 what opening a file does (AppendOpenedLine): Open's judgement, then
//                        the line as it stands or its encoding, into a line list (one buffer,
//                        LF between lines, the end of each line recorded)
//   memcpy               the whole file in one memcpy (line breaks counted)
//   memcpy:lines         each line copied into such a line list: the floor for Open
//   string:lines         a new string per line holding a copy: the price of one allocation
#include "codec/CodecKernels.h"
#include "codec/LineKernels.h"
#include "codec/ScriptCodec.h"
#include "document/OpenRule.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace orvelin;
using orvelin::detail::TCodecKernels;

struct TCorpusFile {
    std::string text;
    std::vector<std::string_view> lines;
    std::size_t lineBytes = 0;
};

fs::path CorpusDir() {
    const char* dir = std::getenv("ORVELIN_BENCH_CORPUS");
    return dir ? fs::path(dir) : fs::path();
}

// Read and split on first use, then kept for every benchmark on the file.
const TCorpusFile& Corpus(const std::string& name) {
    static std::map<std::string, TCorpusFile> files;
    auto [it, fresh] = files.try_emplace(name);
    TCorpusFile& f = it->second;
    if (fresh) {
        std::ifstream in(CorpusDir() / name, std::ios::binary);
        f.text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        std::size_t start = 0;
        for (std::size_t i = 0; i < f.text.size(); ++i) {
            if (f.text[i] != '\n') continue;
            f.lines.emplace_back(f.text.data() + start, i - start);
            f.lineBytes += i - start;
            start = i + 1;
        }
        if (start < f.text.size()) {
            f.lines.emplace_back(f.text.data() + start, f.text.size() - start);
            f.lineBytes += f.text.size() - start;
        }
    }
    return f;
}

// Runs `pass` once untimed (which sizes the buffers it reuses), then as the timed loop.
template <typename Pass>
void RunPasses(benchmark::State& state, const std::string& file, Pass pass) {
    const TCorpusFile& f = Corpus(file);
    pass(f);
    for (auto _ : state) pass(f);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(f.lineBytes));
    state.counters["lines"] = static_cast<double>(f.lines.size());
}

void Register(const std::string& name, const std::string& file,
              void (*body)(benchmark::State&, const std::string&)) {
    benchmark::RegisterBenchmark((name + "/" + file).c_str(), body, file)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
}

template <typename Body>
void RegisterWith(const std::string& name, const std::string& file, Body body) {
    benchmark::RegisterBenchmark((name + "/" + file).c_str(), body)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
}

// ---- Per kernel set ----

const unsigned char* Bytes(std::string_view line) {
    return reinterpret_cast<const unsigned char*>(line.data());
}

unsigned char* Bytes(char* out) {
    return reinterpret_cast<unsigned char*>(out);
}

// Each line appended as the grid's public kernels append it, under the one set: three bytes a
// byte for a short line, the length measured for a long one.
void KernelAnsiToUtf8(benchmark::State& state, const TCodecKernels* k, const std::string& file) {
    std::string out;
    constexpr TNoCharacter kKeep = TNoCharacter::Keep;
    RunPasses(state, file, [&](const TCorpusFile& f) {
        out.clear();
        for (std::string_view line : f.lines) {
            const std::size_t n = line.size();
            const std::size_t room =
                n <= 320 ? 3 * n : k->ansiToUtf8Length(Bytes(line), n, 0, kKeep);
            AppendWritten(out, room, [&](char* at) {
                return k->ansiToUtf8(Bytes(line), n, 0, kKeep, Bytes(at));
            });
        }
        benchmark::DoNotOptimize(out.data());
    });
}

void KernelUtf8ToAnsi(benchmark::State& state, const TCodecKernels* k, const std::string& file) {
    std::string out;
    RunPasses(state, file, [&](const TCorpusFile& f) {
        out.clear();
        for (std::string_view line : f.lines)
            AppendWritten(out, line.size(), [&](char* at) {
                return k->utf8ToAnsi(Bytes(line), line.size(), 0, Bytes(at));
            });
        benchmark::DoNotOptimize(out.data());
    });
}

void KernelHasThaiUtf8(benchmark::State& state, const TCodecKernels* k, const std::string& file) {
    RunPasses(state, file, [&](const TCorpusFile& f) {
        std::size_t hits = 0;
        for (std::string_view line : f.lines)
            hits += k->scanThaiUtf8(reinterpret_cast<const unsigned char*>(line.data()),
                                    line.size()) == TLineScan::Thai;
        benchmark::DoNotOptimize(hits);
    });
}

void KernelValidUtf8(benchmark::State& state, const TCodecKernels* k, const std::string& file) {
    RunPasses(state, file, [&](const TCorpusFile& f) {
        std::size_t valid = 0;
        for (std::string_view line : f.lines)
            valid += k->validUtf8(reinterpret_cast<const unsigned char*>(line.data()), line.size());
        benchmark::DoNotOptimize(valid);
    });
}

// The validator runs on the text of both encodings, best kernels only.
void RegisterValidUtf8(const std::string& file) {
    const TCodecKernels* k = &orvelin::detail::BestKernels();
    RegisterWith(std::string("ValidUtf8:") + k->name, file,
                 [k, file](benchmark::State& s) { KernelValidUtf8(s, k, file); });
}

// ---- The codec's own routines ----

void PublicAnsiToUtf8(benchmark::State& state, const std::string& file) {
    RunPasses(state, file, [](const TCorpusFile& f) {
        for (std::string_view line : f.lines) {
            std::string s = ScriptAnsiToUtf8(line);
            benchmark::DoNotOptimize(s.data());
        }
    });
}

void PublicUtf8ToAnsi(benchmark::State& state, const std::string& file) {
    RunPasses(state, file, [](const TCorpusFile& f) {
        for (std::string_view line : f.lines) {
            std::string s = ScriptUtf8ToAnsi(line);
            benchmark::DoNotOptimize(s.data());
        }
    });
}

void AppendAnsiToUtf8Line(std::string_view line, std::string& out) {
    AppendWritten(out, AnsiToUtf8Room(0, line, TNoCharacter::Keep),
                  [&](char* at) { return AnsiToUtf8(0, line, TNoCharacter::Keep, at); });
}

void AppendUtf8ToAnsiLine(std::string_view line, std::string& out) {
    AppendWritten(out, line.size(), [&](char* at) { return Utf8ToAnsi(0, line, at); });
}

void AppendAnsiToUtf8(benchmark::State& state, const std::string& file) {
    std::string out;
    RunPasses(state, file, [&](const TCorpusFile& f) {
        out.clear();
        for (std::string_view line : f.lines) AppendAnsiToUtf8Line(line, out);
        benchmark::DoNotOptimize(out.data());
    });
}

void AppendUtf8ToAnsi(benchmark::State& state, const std::string& file) {
    std::string out;
    RunPasses(state, file, [&](const TCorpusFile& f) {
        out.clear();
        for (std::string_view line : f.lines) AppendUtf8ToAnsiLine(line, out);
        benchmark::DoNotOptimize(out.data());
    });
}

// One buffer with the lines separated by LF and the end of each line beside it, as the
// document's line list keeps them.
struct TLines {
    std::string text;
    std::vector<std::size_t> ends;

    void Clear() {
        text.clear();
        ends.clear();
    }
    template <typename Build> void Add(Build build) {
        if (!ends.empty()) text += '\n';
        build(text);
        ends.push_back(text.size());
    }
};

// What opening a file that is not UTF-8 throughout does with each line.
void Open(benchmark::State& state, const std::string& file) {
    TLines lines;
    RunPasses(state, file, [&](const TCorpusFile& f) {
        lines.Clear();
        for (std::string_view line : f.lines)
            lines.Add(
                [line](std::string& text) { AppendOpenedLine(0, line, TFileForm::Mixed, text); });
        benchmark::DoNotOptimize(lines.text.data());
        benchmark::DoNotOptimize(lines.ends.data());
    });
}

// ---- Baselines ----

// The codec on the whole file as one string (its line breaks are ASCII to it): the kernels'
// bandwidth without the cost of a call per line.
void Whole(benchmark::State& state, const std::string& file,
           void (*append)(std::string_view, std::string&)) {
    const TCorpusFile& f = Corpus(file);
    std::string out;
    append(f.text, out); // the output's pages are touched once, before timing
    for (auto _ : state) {
        out.clear();
        append(f.text, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(f.text.size()));
}

void WholeAnsiToUtf8(benchmark::State& state, const std::string& file) {
    Whole(state, file, AppendAnsiToUtf8Line);
}

void WholeUtf8ToAnsi(benchmark::State& state, const std::string& file) {
    Whole(state, file, AppendUtf8ToAnsiLine);
}

void MemcpyWhole(benchmark::State& state, const std::string& file) {
    const TCorpusFile& f = Corpus(file);
    std::string copy(f.text.size(), '\0');
    for (auto _ : state) {
        std::memcpy(copy.data(), f.text.data(), f.text.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(f.text.size()));
}

// Every line copied into a line list as Open fills it: the floor for Open.
void MemcpyLines(benchmark::State& state, const std::string& file) {
    TLines lines;
    RunPasses(state, file, [&](const TCorpusFile& f) {
        lines.Clear();
        for (std::string_view line : f.lines)
            lines.Add([line](std::string& text) { text.append(line); });
        benchmark::DoNotOptimize(lines.text.data());
        benchmark::DoNotOptimize(lines.ends.data());
    });
}

void StringPerLine(benchmark::State& state, const std::string& file) {
    RunPasses(state, file, [](const TCorpusFile& f) {
        for (std::string_view line : f.lines) {
            std::string s(line);
            benchmark::DoNotOptimize(s.data());
        }
    });
}

void NoCorpus(benchmark::State& state) {
    for (auto _ : state) {
    }
    state.SkipWithError("no corpus: set ORVELIN_BENCH_CORPUS to a folder made by gen_corpus.py");
}

std::vector<const TCodecKernels*> KernelSets() {
    std::vector<const TCodecKernels*> sets = {&orvelin::detail::ScalarKernels()};
    if (const TCodecKernels* k = orvelin::detail::Sse2Kernels()) sets.push_back(k);
    if (const TCodecKernels* k = orvelin::detail::Avx2Kernels()) sets.push_back(k);
    return sets;
}

bool RegisterAll() {
    const fs::path dir = CorpusDir();
    bool any = false;
    for (const std::string file : {"php_tis620.php", "thai_tis620.txt"}) {
        if (dir.empty() || !fs::is_regular_file(dir / file)) continue;
        any = true;
        for (const TCodecKernels* k : KernelSets()) {
            RegisterWith(std::string("AnsiToUtf8:") + k->name, file,
                         [k, file](benchmark::State& s) { KernelAnsiToUtf8(s, k, file); });
        }
        if (file == "thai_tis620.txt") RegisterValidUtf8(file);
        Register("ScriptAnsiToUtf8", file, PublicAnsiToUtf8);
        Register("AnsiToUtf8:appended", file, AppendAnsiToUtf8);
        Register("AnsiToUtf8:whole", file, WholeAnsiToUtf8);
        Register("Open", file, Open);
        Register("memcpy", file, MemcpyWhole);
        Register("memcpy:lines", file, MemcpyLines);
        Register("string:lines", file, StringPerLine);
    }
    for (const std::string file : {"php_utf8.php", "thai_utf8.txt"}) {
        if (dir.empty() || !fs::is_regular_file(dir / file)) continue;
        any = true;
        for (const TCodecKernels* k : KernelSets()) {
            RegisterWith(std::string("Utf8ToAnsi:") + k->name, file,
                         [k, file](benchmark::State& s) { KernelUtf8ToAnsi(s, k, file); });
            RegisterWith(std::string("HasThaiUtf8:") + k->name, file,
                         [k, file](benchmark::State& s) { KernelHasThaiUtf8(s, k, file); });
        }
        if (file == "thai_utf8.txt") RegisterValidUtf8(file);
        Register("ScriptUtf8ToAnsi", file, PublicUtf8ToAnsi);
        Register("Utf8ToAnsi:appended", file, AppendUtf8ToAnsi);
        Register("Utf8ToAnsi:whole", file, WholeUtf8ToAnsi);
        Register("Open", file, Open);
        Register("memcpy", file, MemcpyWhole);
        Register("memcpy:lines", file, MemcpyLines);
        Register("string:lines", file, StringPerLine);
    }
    if (!any) benchmark::RegisterBenchmark("NoCorpus", NoCorpus);
    return true;
}

[[maybe_unused]] const bool kRegistered = RegisterAll();

} // namespace
