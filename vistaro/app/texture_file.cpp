#include "vistaro/app/texture_file.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "vistaro/core/dds_image.h"

namespace kestrel::vistaro {

int LoadTextureImage(const std::string& path, RgbaPixels& image) {
    std::vector<uint8_t> bytes;
    try {
        std::ifstream file(path, std::ios::binary);
        if (!file) return kInvalidImageData;
        bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    } catch (const std::exception&) {
        return kInvalidImageData;
    }

    if (LooksLikeDds(bytes)) {
        DdsImage dds;
        if (const int code = DecodeDdsImage(bytes, dds); code != kDdsOk) {
            std::fprintf(stderr, "vistaro: %s: unreadable DDS image (%d)\n", path.c_str(), code);
            return kInvalidImageData;
        }
        image.width = dds.width;
        image.height = dds.height;
        image.rgba = std::move(dds.rgba);
        return 0;
    }

    SDL_RWops* stream = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    if (!stream) return kInvalidImageData;
    // TGA has no signature, so the type is named from the extension when the
    // content does not tell.
    const char* dot = std::strrchr(path.c_str(), '.');
    SDL_Surface* loaded = IMG_LoadTyped_RW(stream, 1, dot ? dot + 1 : "");
    if (!loaded) {
        std::fprintf(stderr, "vistaro: %s: %s\n", path.c_str(), IMG_GetError());
        return kInvalidImageData;
    }
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ABGR8888, 0);
    SDL_FreeSurface(loaded);
    if (!rgba) return kInvalidImageData;
    image.width = rgba->w;
    image.height = rgba->h;
    image.rgba.resize(static_cast<size_t>(rgba->w) * rgba->h * 4);
    for (int row = 0; row < rgba->h; ++row) {
        std::memcpy(image.rgba.data() + static_cast<size_t>(row) * rgba->w * 4,
                    static_cast<const uint8_t*>(rgba->pixels) + static_cast<size_t>(row) * rgba->pitch,
                    static_cast<size_t>(rgba->w) * 4);
    }
    SDL_FreeSurface(rgba);
    return 0;
}

}  // namespace kestrel::vistaro
