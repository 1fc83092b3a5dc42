// Helpers shared by the test programs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kestrel::testing {

// A fresh folder under the system's temporary folder, removed with its
// contents when the object dies.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

std::vector<uint8_t> ReadBytes(const std::string& path);
// True when the shell finds the named program on the PATH.
bool HaveProgram(const std::string& name);
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace kestrel::testing
