// Reading and writing the files of a run, with the operating system's reason on failure.
#pragma once

#include <string>
#include <string_view>
#include <sys/stat.h>

namespace orvelin::conv {

// Reads a regular file into `data` (its capacity is reused): one read call for a file that
// does not change meanwhile. Returns "" or why it failed, e.g. "No such file or directory".
// `st` is the file's status.
std::string ReadRegularFile(const std::string& path, std::string& data, struct stat& st);

// Reads all of standard input. Returns "" or why it failed.
std::string ReadStandardInput(std::string& data);

// Writes all bytes to standard output. Returns "" or why it failed.
std::string WriteStandardOutput(std::string_view bytes);

// Replaces the file's content through the editor's safe writer (a temporary file beside it
// that replaces it at once; permission bits kept; a symbolic link written through). Returns
// "" or why it failed; the old file is then as it was.
std::string WriteFileSafely(const std::string& path, std::string_view bytes);

} // namespace orvelin::conv
