// Access to the shared corpus of real PHP files with Thai text. Tests that need it skip where
// it is absent.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace orvelin::test {

inline std::filesystem::path CorpusDir() {
    return ORVELIN_CORPUS_DIR;
}

inline bool HaveCorpus() {
    return std::filesystem::is_directory(CorpusDir() / "utf8");
}

inline std::string ReadFileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace orvelin::test
