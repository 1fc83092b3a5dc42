// landport info --of json: a theater's description as one JSON object, for
// scripts.  The keys are always the same; a value that does not apply is
// null.
#pragma once

#include <string>
#include <string_view>

#include "landport/theater_info.h"

namespace kestrel::landport {

std::string TheaterInfoJson(const TheaterInfo& info);

// text as a JSON string, quotes included: control characters escaped, and
// bytes that are no UTF-8 (a path on a system that does not enforce it)
// each replaced by U+FFFD, so that the document stays valid.
std::string JsonQuoted(std::string_view text);

}  // namespace kestrel::landport
