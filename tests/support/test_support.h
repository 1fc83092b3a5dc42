// Helpers shared by the test programs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kestrel::testing {

// The platform's path separator, as the programs join paths with it.
inline constexpr char kSeparator = static_cast<char>(std::filesystem::path::preferred_separator);

// A fresh folder under the system's temporary folder, removed with its
// contents when the object dies.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + kSeparator + name; }

private:
    std::string path_;
};

// A UTF-8 path as the file system's path type: on Windows a plain string
// would be read in the local code page.
std::filesystem::path FsPath(const std::string& utf8);

std::vector<uint8_t> ReadBytes(const std::string& path);
// True when the named program can be started from the PATH.
bool HaveProgram(const std::string& name);
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace kestrel::testing
