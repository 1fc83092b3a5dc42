// Small terrains and textures for the viewer's frame tests, made at run time.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>

#include "vistaro/core/height_grid.h"

namespace kestrel::vistaro {

// SDL's driver that draws without a screen where the platform has one with
// OpenGL (POSIX: offscreen; Windows: the native driver, on the display the
// test runs with), unless SDL_VIDEODRIVER names a driver; and no dialog
// boxes.
void UseHeadlessVideo();

// A key pressed or released, queued as the window would deliver it.
void PushKey(SDL_Scancode scancode, SDL_Keycode key, bool down = true);
// A key pressed and released.
void TapKey(SDL_Scancode scancode, SDL_Keycode key);

// n x n posts at one elevation.
HeightGrid FlatGrid(int32_t n, float spacing, int16_t elevation);

// A fresh folder under the temporary directory, removed with the object.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    std::string Path(const std::string& name) const { return folder_ + "/" + name; }

private:
    std::string folder_;
};

// Writes the grid as a height-grid file.
void WriteHeightGridFile(const std::string& path, const HeightGrid& grid);
// A BMP of one colour.
void WriteSolidBmp(const std::string& path, int width, int height, uint8_t r, uint8_t g, uint8_t b);

}  // namespace kestrel::vistaro
