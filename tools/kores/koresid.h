#pragma once
// Resource identifiers as text, the way the tools and their lists write
// them: "{E55B3796-3165-49B7-82DB-4B300A593BD4}" (braces optional on input,
// hex digits in either case). The groups are data1, data2, data3, then the
// eight bytes of data4 in order (two, then six).

#include "common/vqresid.h"

#include <string>
#include <string_view>

namespace kores {

// Parses text into *pId (Out). Returns false, leaving *pId alone, when the
// text is not an identifier.
bool ParseResId(std::string_view text, vqResID* pId);

// The identifier as "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper case.
std::string FormatResId(const vqResID& id);

} // namespace kores
