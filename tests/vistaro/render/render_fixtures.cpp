#include "render/render_fixtures.h"

#include "vistaro/app/process_setup.h"

#include <SDL.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace kestrel::vistaro {

void UseHeadlessVideo() {
    // Through SDL, which reads both settings with SDL_getenv: on Windows the
    // process's environment block, not the C library's copy.
    if (!SDL_getenv("SDL_VIDEODRIVER") && *kHeadlessVideoDriver) SDL_setenv("SDL_VIDEODRIVER", kHeadlessVideoDriver, 1);
    SDL_setenv("VISTARO_NO_DIALOGS", "1", 1);
}

void PushKey(SDL_Scancode scancode, SDL_Keycode key, bool down) {
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = scancode;
    event.key.keysym.sym = key;
    SDL_PushEvent(&event);
}

void TapKey(SDL_Scancode scancode, SDL_Keycode key) {
    PushKey(scancode, key, true);
    PushKey(scancode, key, false);
}

HeightGrid FlatGrid(int32_t n, float spacing, int16_t elevation) {
    HeightGrid grid;
    grid.gridSide = n;
    grid.postSpacing = spacing;
    // Widened before multiplying, so n * n is not computed in 32 bits.
    grid.elevations.assign(static_cast<size_t>(n) * n, elevation);
    return grid;
}

ScratchFolder::ScratchFolder() {
    static int counter = 0;
    const auto path = std::filesystem::temp_directory_path() /
                      ("vistaro_render_" + std::to_string(getpid()) + "_" + std::to_string(counter++));
    std::filesystem::create_directories(path);
    folder_ = path.string();
}

ScratchFolder::~ScratchFolder() {
    // The overload with an error code does not throw when deleting fails, which matters in a
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

// Layout: the number of posts, the spacing's float bits, then the elevations, low byte first
// throughout. A 3 x 3 grid takes 4 + 4 + 18 = 26 bytes.
void WriteHeightGridFile(const std::string& path, const HeightGrid& grid) {
    std::vector<uint8_t> bytes;
    auto put32 = [&](uint32_t v) {
        for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<uint8_t>(v >> (8 * k)));
    };
    put32(static_cast<uint32_t>(grid.gridSide * grid.gridSide));
    uint32_t spacing = 0;
    std::memcpy(&spacing, &grid.postSpacing, 4);
    put32(spacing);
    for (const int16_t e : grid.elevations) {
        bytes.push_back(static_cast<uint8_t>(e & 0xFF));
        // Going through uint16_t shifts the plain bit pattern: -2 is FFFE and is written as FE,
        // FF.
        bytes.push_back(static_cast<uint8_t>((static_cast<uint16_t>(e) >> 8) & 0xFF));
    }
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
}

void WriteSolidBmp(const std::string& path, int width, int height, uint8_t r, uint8_t g, uint8_t b) {
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 24, SDL_PIXELFORMAT_RGB24);
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, r, g, b));
    SDL_SaveBMP(surface, path.c_str());
    SDL_FreeSurface(surface);
}

}  // namespace kestrel::vistaro
