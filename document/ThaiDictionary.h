// Where libthai's dictionary of Thai words (thbrk.tri) is found. On Linux the system's
// libthai-data has it, and libthai finds it by itself. On Windows it ships with the program,
// in the folder "libthai" beside the executable.
#pragma once

namespace orvelin {

// Called first in each program, before anything breaks Thai into words: where LIBTHAI_DICTDIR
// is not set and the folder "libthai" beside the executable holds thbrk.tri, sets
// LIBTHAI_DICTDIR to that folder, for the repair of double-encoded lines and for Qt's word
// breaking (Qt's thai.dll reads the variable). A LIBTHAI_DICTDIR that is set is left as it is.
// Does nothing on Linux.
void UseShippedThaiDictionary();

} // namespace orvelin
