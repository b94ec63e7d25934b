/*
 * Sends messages through the stream's own stdio buffer, so they stay in order with its other
 * output.
 */
#include "cli/Console.h"

#include <unistd.h>

namespace orvelin::conv {

void UseBinaryStandardStreams() {}

bool IsTerminal(std::FILE* stream) {
    return ::isatty(::fileno(stream)) == 1;
}

bool WriteText(std::FILE* stream, std::string_view utf8) {
    // Empty text succeeds: fwrite returns 0, which equals its size.
    return std::fwrite(utf8.data(), 1, utf8.size(), stream) == utf8.size();
}

bool WriteLine(std::FILE* stream, std::string_view utf8) {
    return WriteText(stream, utf8) && std::fputc('\n', stream) != EOF;
}

} // namespace orvelin::conv
