/*
 * Turns a kind of line break into its bytes, as views of string literals that never expire.
 */
#include "document/LineList.h"

namespace orvelin {

std::string_view LineBreakBytes(TLineBreak brk) {
    switch (brk) {
    case TLineBreak::CrLf:
        return "\r\n";
    case TLineBreak::Lf:
        return "\n";
    case TLineBreak::Cr:
        return "\r";
    case TLineBreak::None:
        break;
    }
    // An empty view, for None and for a value outside the enum.
    return {};
}

} // namespace orvelin
