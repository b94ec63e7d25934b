// File names as the run prints them: as they are where that is safe, else quoted the way a
// shell reads them back, so that a name holding a newline or an escape sequence can neither
// forge a line of the list nor reach the terminal.
#pragma once

#include <string>
#include <string_view>

namespace orvelin::conv {

// "a/b.php" stays; "my file.php" becomes 'my file.php'; a name with control characters or
// bytes that are no UTF-8 becomes $'...' with those bytes escaped ($'a\nb', $'\272\322.php').
std::string Quote(std::string_view name);

} // namespace orvelin::conv
