// The last part of a path, the name a file has in its folder.
#pragma once

#include <string>

#include "os/platform_files.h"

namespace kestrel::landport {

inline std::string FileNameOf(const std::string& path) {
    size_t start = path.size();
    while (start > 0 && !platform::IsSeparator(path[start - 1])) --start;
    return path.substr(start);
}

}  // namespace kestrel::landport
