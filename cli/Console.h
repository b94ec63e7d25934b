// The process's standard streams and what orvelin-conv writes on them. Messages are UTF-8
// bytes; where a stream is a Windows console they are shown as the characters they spell,
// whatever the console's code page, and everywhere else they go out as the bytes they are.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace orvelin::conv {

// Makes standard input and output carry bytes as they are: on Windows the C runtime would
// otherwise turn LF into CR LF on output and end input at a ^Z byte. Nothing to do on POSIX.
void UseBinaryStandardStreams();

// True where `stream` (stdout or stderr) is a terminal that a progress line can be drawn on,
// its line cleared and rewritten in place.
bool IsTerminal(std::FILE* stream);

// Writes `utf8` on `stream` (stdout or stderr): on a Windows console as UTF-16 through the console
// (bytes that are no UTF-8 show as U+FFFD), else as the bytes themselves. False if it could not be
// written, with errno set.
bool WriteText(std::FILE* stream, std::string_view utf8);

// WriteText of a message and a line break.
bool WriteLine(std::FILE* stream, std::string_view utf8);

#ifdef _WIN32
// The command line's words as UTF-8, from the UTF-16 that wmain is given. A lone surrogate,
// which no UTF-8 spells, becomes U+FFFD.
std::vector<std::string> Utf8Arguments(int argc, const wchar_t* const* argv);
#endif

} // namespace orvelin::conv
