/*
 * Copies the text out of getenv's storage, so later environment changes cannot alter the result.
 */
#include <cstdlib>

#include "os/environment_variables.h"

namespace kestrel {

std::optional<std::string> EnvironmentVariable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    return std::string(value);
}

}  // namespace kestrel
