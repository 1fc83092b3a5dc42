// Writes a sample texture folder (texture.bin and DDS textures) for a demo of
// Landsmith's mode "c":  make_textures FOLDER [TEXTURE_SIZE]  (FOLDER is
// created when missing).
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "os/program_arguments.h"
#include "tools/sample_tool_arguments.h"
#include "tools/texture_generator.h"

namespace {

constexpr const char* kUsage =
    "usage: make_textures FOLDER [TEXTURE_SIZE]\n"
    "Writes a sample texture folder for Landsmith's mode \"c\" into FOLDER, which\n"
    "is created when missing: texture.bin and the day and night DDS textures of\n"
    "its tiles, a texture for every tile number make_theater uses.  TEXTURE_SIZE:\n"
    "a multiple of 4 from 4 to 4096 (default 64).  A folder whose name begins\n"
    "with - is written ./-name.\n";

}  // namespace

int main(int argc, char** argv) {
    // UTF-8 arguments on every platform, as the folder is opened by them.
    const std::vector<std::string> arguments = kestrel::ProgramArguments(argc, argv);
    if (const auto status = kestrel::AnswerWithoutRunning("make_textures", kUsage, arguments, 1, 2)) return *status;
    kestrel::SampleTextureOptions options;
    // A number with anything after it ("64px") is refused, not read as far
    // as it goes.
    int64_t size = options.textureSize;
    if (arguments.size() > 1 && (!kestrel::ReadWholeNumber(arguments[1], 4, 4096, size) || size % 4 != 0)) {
        std::fprintf(stderr, "make_textures: TEXTURE_SIZE must be a multiple of 4 from 4 to 4096, not \"%s\"\n",
                     arguments[1].c_str());
        return 2;
    }
    options.textureSize = static_cast<int>(size);
    const std::string& folder = arguments[0];
    std::error_code error;
    std::filesystem::create_directories(
        std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(folder.data()), folder.size())), error);
    if (error) {
        std::fprintf(stderr, "make_textures: cannot create %s: %s\n", folder.c_str(), error.message().c_str());
        return 1;
    }
    if (kestrel::GenerateSampleTextures(folder, options) != 0) {
        std::fprintf(stderr, "make_textures: could not write the textures into %s\n", folder.c_str());
        return 1;
    }
    return 0;
}
