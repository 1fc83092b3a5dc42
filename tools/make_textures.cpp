// Writes a sample texture folder (texture.bin and DDS textures) for a demo of
// Landsmith's mode "c":  make_textures FOLDER [TEXTURE_SIZE]
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/sample_tool_arguments.h"
#include "tools/texture_generator.h"

namespace {

constexpr const char* kUsage =
    "usage: make_textures FOLDER [TEXTURE_SIZE]\n"
    "Writes a sample texture folder for Landsmith's mode \"c\" into FOLDER:\n"
    "texture.bin and the day and night DDS textures of its tiles.  TEXTURE_SIZE:\n"
    "a multiple of 4 from 4 to 4096 (default 64).  A folder whose name begins\n"
    "with - is written ./-name.\n";

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    switch (kestrel::ReadSampleToolRequest(arguments, 1, 2)) {
        case kestrel::SampleToolRequest::kHelp: std::fputs(kUsage, stdout); return 0;
        case kestrel::SampleToolRequest::kWrongCount: std::fputs(kUsage, stderr); return 2;
        case kestrel::SampleToolRequest::kUnknownOption:
            std::fprintf(stderr, "make_textures: unknown option %s\n%s", arguments[0].c_str(), kUsage);
            return 2;
        case kestrel::SampleToolRequest::kRun: break;
    }
    kestrel::SampleTextureOptions options;
    if (arguments.size() > 1) options.textureSize = std::atoi(arguments[1].c_str());
    if (options.textureSize < 4 || options.textureSize > 4096 || options.textureSize % 4 != 0) {
        std::fprintf(stderr, "make_textures: TEXTURE_SIZE must be a multiple of 4 from 4 to 4096\n");
        return 2;
    }
    if (kestrel::GenerateSampleTextures(arguments[0], options) != 0) {
        std::fprintf(stderr, "make_textures: could not write the textures into %s\n", arguments[0].c_str());
        return 1;
    }
    return 0;
}
