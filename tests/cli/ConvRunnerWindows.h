// The Windows form of ConvRunner.h: the program started with CreateProcessW, its command line
// quoted as the C runtime splits it, its standard input, output and error pipes of this
// process, each fed or drained by a thread of its own.
#pragma once

#include "cli/ConvResult.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace orvelin::test {

// Where a run's user would be switched on POSIX; never used on Windows.
using TUserId = unsigned;

namespace detail {

inline std::wstring Wide(const std::string& utf8) {
    if (utf8.empty()) return {};
    const int size = static_cast<int>(utf8.size());
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), length);
    return wide;
}

// One word of a command line, as CommandLineToArgvW and the C runtime read it back: quoted
// where it is empty or holds a space, a tab or a quote; backslashes doubled before a quote.
inline std::wstring QuotedWord(const std::wstring& word) {
    if (!word.empty() && word.find_first_of(L" \t\"") == std::wstring::npos) return word;
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : word) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(2 * backslashes, L'\\');
    return quoted + L"\"";
}

// A pipe whose one end the child inherits.
struct TPipe {
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    explicit TPipe(bool childReads) {
        SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        if (::CreatePipe(&read, &write, &inherit, 0) == 0) throw std::runtime_error("CreatePipe");
        // This process's end is not inherited.
        ::SetHandleInformation(childReads ? write : read, HANDLE_FLAG_INHERIT, 0);
    }
    ~TPipe() {
        Close(read);
        Close(write);
    }
    TPipe(const TPipe&) = delete;
    TPipe& operator=(const TPipe&) = delete;
    static void Close(HANDLE& h) {
        if (h != nullptr) ::CloseHandle(h);
        h = nullptr;
    }
};

inline void Drain(HANDLE from, std::string& into) {
    char buffer[65536];
    DWORD got = 0;
    while (::ReadFile(from, buffer, sizeof buffer, &got, nullptr) != 0 && got > 0)
        into.append(buffer, got);
}

inline void Feed(HANDLE to, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        DWORD wrote = 0;
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 65536));
        if (::WriteFile(to, bytes.data() + done, chunk, &wrote, nullptr) == 0) return;
        done += wrote;
    }
}

} // namespace detail

// A program of the build, by its path from the folder of the running test executable: the
// build tree's layout, which holds wherever the tree is (a Wine drive, a copy on Windows).
inline std::filesystem::path BesideTests(const std::string& relative) {
    std::wstring self(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
        if (n == 0) throw std::runtime_error("GetModuleFileNameW");
        if (n < self.size()) {
            self.resize(n);
            break;
        }
        self.resize(self.size() * 2);
    }
    return (std::filesystem::path(self).parent_path() / detail::Wide(relative)).lexically_normal();
}

// Whether this runs under Wine, whose console delivers some events only (Ctrl+C, no Ctrl+Break).
inline bool UnderWine() {
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// How a program is started: its standard input fed from `input` (and closed after it) or held
// open and silent; `flags` added to CreateProcessW's (CREATE_NEW_PROCESS_GROUP ...).
struct TStart {
    std::string input;
    bool silentInput = false;
    DWORD flags = 0;
    double seconds = 120; // killed after this long, and timedOut set
    // Called once the program runs, with its process id; the run waits for it to return.
    void (*started)(DWORD processId, void* context) = nullptr;
    void* context = nullptr;
};

// Runs `program` with `args` (UTF-8), in `cwd` where it is not empty.
inline TConvResult RunProgram(const std::filesystem::path& program,
                              const std::vector<std::string>& args, const TStart& start,
                              const std::filesystem::path& cwd = {}) {
    using detail::TPipe;
    std::wstring line = detail::QuotedWord(program.wstring());
    for (const std::string& a : args) line += L" " + detail::QuotedWord(detail::Wide(a));
    TPipe in(true), out(false), err(false);
    STARTUPINFOW info{};
    info.cb = sizeof info;
    info.dwFlags = STARTF_USESTDHANDLES;
    info.hStdInput = in.read;
    info.hStdOutput = out.write;
    info.hStdError = err.write;
    PROCESS_INFORMATION process{};
    const std::wstring folder = cwd.wstring();
    // Wine, with many programs starting at once, now and then refuses a start with an internal
    // error (1359) that the next try does not meet; a refusal of any other kind is the test's.
    for (int attempt = 1;; ++attempt) {
        if (::CreateProcessW(program.wstring().c_str(), line.data(), nullptr, nullptr, TRUE,
                             start.flags, nullptr, folder.empty() ? nullptr : folder.c_str(), &info,
                             &process) != 0)
            break;
        const DWORD error = ::GetLastError();
        if (error != ERROR_INTERNAL_ERROR || attempt == 3)
            throw std::runtime_error("CreateProcessW: error " + std::to_string(error));
        ::Sleep(100);
    }
    // The child holds its ends now: this process's copies go, so that the pipes end with it.
    TPipe::Close(in.read);
    TPipe::Close(out.write);
    TPipe::Close(err.write);
    TConvResult r;
    std::thread outReader(detail::Drain, out.read, std::ref(r.out));
    std::thread errReader(detail::Drain, err.read, std::ref(r.err));
    std::thread feeder;
    if (!start.silentInput)
        feeder = std::thread([&] {
            detail::Feed(in.write, start.input);
            TPipe::Close(in.write);
        });
    if (start.started != nullptr) start.started(process.dwProcessId, start.context);
    const auto milliseconds = static_cast<DWORD>(start.seconds * 1000);
    if (::WaitForSingleObject(process.hProcess, milliseconds) == WAIT_TIMEOUT) {
        r.timedOut = true;
        ::TerminateProcess(process.hProcess, 255);
        ::WaitForSingleObject(process.hProcess, INFINITE);
    }
    DWORD code = 0;
    ::GetExitCodeProcess(process.hProcess, &code);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    if (feeder.joinable()) feeder.join();
    TPipe::Close(in.write); // a silent input ends here, after the program
    outReader.join();
    errReader.join();
    r.status = r.timedOut ? -1 : static_cast<int>(code);
    return r;
}

#ifdef ORVELIN_CONV // the suites that run orvelin-conv itself
// As on POSIX; `user` is not used on Windows, which has no such switch.
inline TConvResult RunConv(const std::vector<std::string>& args, const std::string& input = "",
                           const std::filesystem::path& cwd = {}, TUserId user = 0) {
    (void)user;
    TStart start;
    start.input = input;
    return RunProgram(BesideTests(ORVELIN_CONV), args, start, cwd);
}

inline TConvResult RunConvOnSilentInput(const std::vector<std::string>& args,
                                        const std::filesystem::path& cwd = {},
                                        double seconds = 10) {
    TStart start;
    start.silentInput = true;
    start.seconds = seconds;
    return RunProgram(BesideTests(ORVELIN_CONV), args, start, cwd);
}
#endif

} // namespace orvelin::test
