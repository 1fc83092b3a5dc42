// The process's environment variables, one implementation per platform
// (environment_variables_posix.cpp, environment_variables_windows.cpp).
// Values are UTF-8 on every platform (Windows: from the wide environment,
// not the ANSI code page).
#pragma once

#include <optional>
#include <string>

namespace kestrel {

// One variable, or nothing when it is unset or empty.
std::optional<std::string> EnvironmentVariable(const char* name);

}  // namespace kestrel
