#include "support/test_platform.h"

namespace kestrel::testing {

ScopedVariable::ScopedVariable(const char* name, std::optional<std::string> value) : name_(name) {
    // Read before the change; nullopt makes the destructor remove the variable again.
    old_ = GetVariable(name);
    SetVariable(name_, value);
}

ScopedVariable::~ScopedVariable() { SetVariable(name_, old_); }

const char* NotAFileName(NotAFile kind) {
    switch (kind) {
        case NotAFile::kFolder: return "folder";
        case NotAFile::kPipe: return "named-pipe";
        case NotAFile::kDevice: return "device";
    }
    return "?";
}

}  // namespace kestrel::testing
