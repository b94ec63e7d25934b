// File names as orvelin-conv holds them: the bytes of the command line, UTF-8 on Windows (from
// wmain's UTF-16), any bytes on Linux. A std::filesystem::path made from them must read them so.
#pragma once

#include <filesystem>
#include <string>

namespace orvelin::conv {

// The path that `name` spells. On Windows libstdc++ would read a std::string in the C
// runtime's locale, byte by byte, while path::string() gives UTF-8 back: the name is read as
// UTF-8 here. On Linux the bytes are the name, whatever they are.
inline std::filesystem::path PathOf(const std::string& name) {
#ifdef _WIN32
    return std::filesystem::path(std::u8string(name.begin(), name.end()));
#else
    return std::filesystem::path(name);
#endif
}

// `name` (one name, or names joined by this function) below `folder`, as the program prints
// it: joined by '/' on every platform. Windows takes '/' as its own separator, and the paths a
// walk prints and the output names read the same as on Linux.
inline std::filesystem::path Below(const std::filesystem::path& folder, const std::string& name) {
#ifdef _WIN32
    std::string joined = folder.string();
    if (!joined.empty() && joined.back() != '/' && joined.back() != '\\' && joined.back() != ':')
        joined += '/';
    return PathOf(joined + name);
#else
    return folder / name;
#endif
}

} // namespace orvelin::conv
