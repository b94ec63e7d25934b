#include "document/ThaiDictionary.h"

#include <cstdlib>
#include <string>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace orvelin {
namespace {

// The folder the running executable is in, or empty.
std::wstring ProgramFolder() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2); // cut short: a long path
    }
    const std::size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

} // namespace

void UseShippedThaiDictionary() {
    const wchar_t* set = ::_wgetenv(L"LIBTHAI_DICTDIR");
    if (set != nullptr && *set != L'\0') return;
    const std::wstring folder = ProgramFolder();
    if (folder.empty()) return;
    const std::wstring dictionary = folder + L"\\libthai";
    const DWORD attributes = ::GetFileAttributesW((dictionary + L"\\thbrk.tri").c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return;
    // Into the C runtime's copy of the environment, which libthai's getenv reads (msvcrt is
    // shared by every DLL of the program), and into the process's, which it passes on.
    ::_wputenv_s(L"LIBTHAI_DICTDIR", dictionary.c_str());
    ::SetEnvironmentVariableW(L"LIBTHAI_DICTDIR", dictionary.c_str());
}

} // namespace orvelin
