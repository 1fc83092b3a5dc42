#include <cstdlib>

#include "os/environment_variables.h"
#include "os/windows_text.h"

namespace kestrel {

std::optional<std::string> EnvironmentVariable(const char* name) {
    // The wide environment: getenv would give the ANSI code page's text.
    const wchar_t* value = _wgetenv(Widen(name).c_str());
    if (value == nullptr || *value == L'\0') return std::nullopt;
    return Narrow(value);
}

}  // namespace kestrel
