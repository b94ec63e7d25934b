#include "cli/Console.h"

#include <algorithm>
#include <cerrno>
#include <cwchar>
#include <fcntl.h>
#include <io.h>
#include <utility>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace orvelin::conv {
namespace {

// The console behind `stream` (stdout or stderr), or nullptr where it is a file, a pipe or
// nothing.
HANDLE ConsoleOf(std::FILE* stream) {
    const HANDLE handle = ::GetStdHandle(stream == stderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE || ::GetConsoleMode(handle, &mode) == 0)
        return nullptr;
    return handle;
}

std::wstring Utf16Of(std::string_view utf8) {
    if (utf8.empty()) return {};
    const int size = static_cast<int>(utf8.size());
    // Without MB_ERR_INVALID_CHARS a byte that is no UTF-8 becomes U+FFFD.
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), length);
    return wide;
}

} // namespace

void UseBinaryStandardStreams() {
    ::_setmode(::_fileno(stdin), _O_BINARY);
    ::_setmode(::_fileno(stdout), _O_BINARY);
    ::_setmode(::_fileno(stderr), _O_BINARY);
}

bool IsTerminal(std::FILE* stream) {
    const HANDLE console = ConsoleOf(stream);
    if (console == nullptr) return false;
    // The progress line is redrawn with "\r\033[K": a console that takes no escape sequences
    // (before Windows 10) would show them, and gets no progress line.
    DWORD mode = 0;
    ::GetConsoleMode(console, &mode);
    return (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 ||
           ::SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

bool WriteText(std::FILE* stream, std::string_view utf8) {
    const HANDLE console = ConsoleOf(stream);
    if (console == nullptr) return std::fwrite(utf8.data(), 1, utf8.size(), stream) == utf8.size();
    // What the C runtime holds for the console goes first, so that the order stays.
    if (std::fflush(stream) != 0) return false;
    const std::wstring wide = Utf16Of(utf8);
    std::size_t done = 0;
    while (done < wide.size()) {
        // The console takes a bounded amount at a time.
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(wide.size() - done, 8192));
        DWORD written = 0;
        if (::WriteConsoleW(console, wide.data() + done, chunk, &written, nullptr) == 0 ||
            written == 0) {
            errno = EIO;
            return false;
        }
        done += written;
    }
    return true;
}

bool WriteLine(std::FILE* stream, std::string_view utf8) {
    return WriteText(stream, std::string(utf8) + '\n');
}

std::vector<std::string> Utf8Arguments(int argc, const wchar_t* const* argv) {
    std::vector<std::string> words;
    words.reserve(static_cast<std::size_t>(argc));
    for (int i = 0; i < argc; ++i) {
        const int length = static_cast<int>(std::wcslen(argv[i]));
        const int size =
            ::WideCharToMultiByte(CP_UTF8, 0, argv[i], length, nullptr, 0, nullptr, nullptr);
        std::string word(static_cast<std::size_t>(size), '\0');
        ::WideCharToMultiByte(CP_UTF8, 0, argv[i], length, word.data(), size, nullptr, nullptr);
        words.push_back(std::move(word));
    }
    return words;
}

} // namespace orvelin::conv
