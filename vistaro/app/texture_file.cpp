/*
 * Turns a texture file into tightly packed BGRA rows. LoadTextureImage reads the bytes up to a
 * size limit and passes them to DecodeTextureImage, which checks the header, then sends DDS to
 * DecodeDds and the other formats to the SDL_image loader the header calls for. The caller's image
 * is assigned only after decoding has succeeded; a refusal returns kInvalidImageData with a
 * reason, which LoadTextureImage prints.
 */
#include "vistaro/app/texture_file.h"

#include <SDL.h>
#include <SDL_image.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "formats/dds_image.h"
#include "os/read_only_file.h"

namespace kestrel::vistaro {

namespace {

// Lets a caller give up in one statement; a null reason simply drops the text.
int Refuse(std::string* reason, std::string why) {
    if (reason) *reason = std::move(why);
    return kInvalidImageData;
}

SDL_Surface* DecodeWithSdlImage(TextureFormat format, SDL_RWops* stream) {
    // The loader of the format the header showed, and no other: SDL_image's
    // own detection would hand the bytes to whichever decoder claims them.
    switch (format) {
        case TextureFormat::kBmp: return IMG_LoadBMP_RW(stream);
        case TextureFormat::kPng: return IMG_LoadPNG_RW(stream);
        case TextureFormat::kJpeg: return IMG_LoadJPG_RW(stream);
        case TextureFormat::kTga: return IMG_LoadTGA_RW(stream);
        default: return nullptr;
    }
}

}  // namespace

std::string_view FileExtension(std::string_view path) {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    // A dot before the last slash belongs to a folder: "maps.v2/ground" has no extension,
    // "maps.v2/ground.png" has "png".
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
    return path.substr(dot + 1);
}

int DecodeTextureImage(std::span<const uint8_t> bytes, std::string_view extension, BgraImage& image,
                       std::string* reason, const TextureLimits& limits) {
    TextureHeader header;
    if (const int code = ReadTextureHeader(bytes, extension, header, limits); code != kTextureHeaderOk)
        return Refuse(reason, DescribeTextureHeaderResult(code));

    if (header.format == TextureFormat::kDds) {
        BgraImage dds;
        if (const DdsResult result = DecodeDds(bytes, dds); result != DdsResult::kOk)
            return Refuse(reason, std::string("unreadable DDS image: ") + DdsResultText(result));
        image = std::move(dds);
        return 0;
    }

    // SDL takes the length as an int, so a larger size would not survive the cast below.
    if (bytes.size() > static_cast<size_t>(INT_MAX)) return Refuse(reason, "the file is too large");
    SDL_RWops* stream = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    if (!stream) return Refuse(reason, SDL_GetError());
    SDL_Surface* loaded = DecodeWithSdlImage(header.format, stream);
    // The stream reads straight from bytes, and the IMG_Load functions used here leave it open.
    // The decoded surface has its own pixels and outlives it.
    SDL_RWclose(stream);
    if (!loaded) return Refuse(reason, std::string(TextureFormatName(header.format)) + ": " + IMG_GetError());
    // The limits were checked on the header's size; a decoder that makes
    // another one is not trusted.
    if (loaded->w != header.width || loaded->h != header.height) {
        SDL_FreeSurface(loaded);
        return Refuse(reason, "the decoded size differs from the header's");
    }
    SDL_Surface* bgra = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_BGRA32, 0);
    SDL_FreeSurface(loaded);
    if (!bgra) return Refuse(reason, SDL_GetError());

    const size_t rowBytes = static_cast<size_t>(bgra->w) * 4;
    std::vector<uint8_t> pixels;
    try {
        pixels.resize(rowBytes * static_cast<size_t>(bgra->h));
    } catch (const std::bad_alloc&) {
        // The surface is a raw pointer, so every way out from here has to free it.
        SDL_FreeSurface(bgra);
        return Refuse(reason, "not enough memory for the image");
    }
    // Copied row by row because a surface's pitch may exceed width x 4, and the result must hold
    // no padding.
    for (int row = 0; row < bgra->h; ++row) {
        std::memcpy(pixels.data() + static_cast<size_t>(row) * rowBytes,
                    static_cast<const uint8_t*>(bgra->pixels) + static_cast<size_t>(row) * bgra->pitch, rowBytes);
    }
    image.width = bgra->w;
    image.height = bgra->h;
    image.pixels = std::move(pixels);
    SDL_FreeSurface(bgra);
    return 0;
}

int LoadTextureImage(const std::string& path, BgraImage& image) {
    std::vector<uint8_t> bytes;
    int error = 0;
    if (!ReadWholeFile(path, bytes, kMaxTextureFileBytes, &error)) {
        std::fprintf(stderr, "vistaro: %s: %s\n", path.c_str(), FileErrorText(error).c_str());
        return kInvalidImageData;
    }
    std::string reason;
    const int code = DecodeTextureImage(bytes, FileExtension(path), image, &reason);
    if (code != 0) std::fprintf(stderr, "vistaro: %s: %s\n", path.c_str(), reason.c_str());
    return code;
}

}  // namespace kestrel::vistaro
