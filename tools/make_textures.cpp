// Writes a sample texture folder (texture.bin and DDS textures) for a demo of
// Landsmith's mode "c":  make_textures FOLDER [TEXTURE_SIZE]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/texture_generator.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: make_textures FOLDER [TEXTURE_SIZE]\n");
        return 2;
    }
    kestrel::SampleTextureOptions options;
    if (argc >= 3) options.textureSize = std::atoi(argv[2]);
    if (options.textureSize < 4 || options.textureSize > 4096 || options.textureSize % 4 != 0) {
        std::fprintf(stderr, "make_textures: TEXTURE_SIZE must be a multiple of 4 from 4 to 4096\n");
        return 2;
    }
    if (kestrel::GenerateSampleTextures(argv[1], options) != 0) {
        std::fprintf(stderr, "make_textures: could not write the textures into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
