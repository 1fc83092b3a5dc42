#include "core/file_system.h"

#include "core/paths.h"
#include "os/platform_files.h"
#include "os/read_only_file.h"

namespace kestrel {
namespace {

bool Exists(const std::string& path) { return platform::Inspect(path).exists; }

}  // namespace

bool FileExists(const std::string& path) { return ReadOnlyFile(ResolvePath(path)).IsOpen(); }

bool NameExists(const std::string& path) { return Exists(ResolvePath(path)); }

int64_t GetFileSize(const std::string& path) {
    const ReadOnlyFile file(ResolvePath(path));
    return file.IsOpen() ? file.Size() : -1;
}

bool ReadFileRange(const std::string& path, uint64_t offset, std::span<uint8_t> bytes) {
    ReadOnlyFile file(ResolvePath(path));
    return file.IsOpen() && file.ReadAt(offset, bytes);
}

}  // namespace kestrel
