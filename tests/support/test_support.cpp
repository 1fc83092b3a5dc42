/*
 * Gives tests a temporary folder of their own and whole-file reading and writing. ReadBytes and
 * WriteBytes pass their paths through FsPath, so names are taken as UTF-8.
 */
#include "support/test_support.h"

#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace kestrel::testing {

TempFolder::TempFolder() {
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    std::random_device entropy;
    // Two draws fill the 64-bit seed, one for each half.
    std::mt19937_64 random((static_cast<uint64_t>(entropy()) << 32) ^ entropy());
    const char digits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = "kestrel-test-";
        // The size of digits includes the terminating null, so one is subtracted: 37 - 1 leaves
        // indexes 0 to 35.
        for (int i = 0; i < 10; ++i) name += digits[random() % (sizeof digits - 1)];
        // create_directory is false when the name is taken: try another.
        std::error_code error;
        if (std::filesystem::create_directory(base / name, error)) {
            path_ = (base / name).string();
            return;
        }
        // A real error, such as a missing base folder, would most likely recur under another name,
        // so the loop stops.
        if (error) break;
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    // The error_code form reports failure without throwing, as a destructor must not throw.
    std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path FsPath(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(FsPath(path), std::ios::binary);
    // Stream buffer iterators keep whitespace bytes. A file that cannot be opened gives an empty
    // vector.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(FsPath(path), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace kestrel::testing
