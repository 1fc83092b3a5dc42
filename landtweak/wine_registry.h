// String values of a Wine prefix's machine registry (system.reg), and Windows
// paths turned into folders through the prefix's dosdevices.  Accepts string
// values ("..." and str(2):"...") with Wine's escapes; refuses other value
// types, malformed lines and paths that do not start with a drive letter.
#pragma once

#include <optional>
#include <string>

namespace kestrel::landtweak {

// The text of system.reg as a Wine prefix stores it.
// keyPath is relative to HKEY_LOCAL_MACHINE, with single backslashes
// ("Software\\Aerovane\\Kestrel\\4.0"); key and value names match without
// case.  Nothing when the key or value is missing or not a string.
std::optional<std::string> FindRegistryString(const std::string& registryText, const std::string& keyPath,
                                              const std::string& valueName);

// True when the registry text holds the key.
bool HasRegistryKey(const std::string& registryText, const std::string& keyPath);

// "C:\Games\Kestrel" as "<prefix>/dosdevices/c:/Games/Kestrel".  Nothing for
// a path without a drive letter.
std::optional<std::string> MapWindowsPath(const std::string& prefix, const std::string& windowsPath);

}  // namespace kestrel::landtweak
