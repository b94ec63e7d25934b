#include "document/ThaiDictionary.h"

namespace orvelin {

// libthai finds the system's dictionary, or LIBTHAI_DICTDIR's, by itself.
void UseShippedThaiDictionary() {}

} // namespace orvelin
