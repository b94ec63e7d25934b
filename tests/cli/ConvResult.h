// What a run of orvelin-conv gives back to the tests, on every platform.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace orvelin::test {

struct TConvResult {
    int status = -1; // the exit status; -1 when the program did not exit normally
    std::string out;
    std::string err;
    bool timedOut = false; // killed after waiting too long (RunConvOnSilentInput)
};

inline std::string Slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace orvelin::test
