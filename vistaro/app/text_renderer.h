// The framework's text renderer: draws a string with its top-left corner at
// a back-buffer pixel in an ARGB colour, measures strings and fills
// rectangles to set text off from what is behind it.  A line feed
// starts a new line; other characters below 32 (the tab among them) produce
// neither a glyph nor an advance.  Device objects follow the device's life.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kestrel::vistaro {

class CTextRenderer {
public:
    virtual ~CTextRenderer() = default;
    virtual int InitDeviceObjects() = 0;
    virtual int RestoreDeviceObjects() = 0;
    virtual int InvalidateDeviceObjects() = 0;
    virtual int DeleteDeviceObjects() = 0;
    virtual int DrawText(int x, int y, uint32_t argb, const std::string& text) = 0;
    virtual int GetTextExtent(const std::string& text, int& width, int& height) = 0;
    // Blended over what is there by the colour's alpha.
    virtual int FillRect(int x, int y, int width, int height, uint32_t argb) = 0;
};

// The text split at line feeds, each line without its control characters.
std::vector<std::string> SplitTextLines(const std::string& text);

// Pixel width of the widest of the texts; 0 when the renderer cannot
// measure yet.
int WidestTextWidth(CTextRenderer& renderer, std::span<const char* const> texts);

// Writes down what it is asked to draw; every glyph is 6 x 14 pixels.
class RecordingTextRenderer : public CTextRenderer {
public:
    struct Drawn {
        int x;
        int y;
        uint32_t argb;
        std::string text;
    };
    struct Filled {
        int x;
        int y;
        int width;
        int height;
        uint32_t argb;
    };
    std::vector<Drawn> drawn;
    std::vector<Filled> filled;
    int deviceObjects = 0;  // created by Init and not yet deleted

    int InitDeviceObjects() override { ++deviceObjects; return 0; }
    int RestoreDeviceObjects() override { return 0; }
    int InvalidateDeviceObjects() override { return 0; }
    int DeleteDeviceObjects() override { --deviceObjects; return 0; }
    int DrawText(int x, int y, uint32_t argb, const std::string& text) override {
        drawn.push_back({x, y, argb, text});
        return 0;
    }
    int GetTextExtent(const std::string& text, int& width, int& height) override;
    int FillRect(int x, int y, int width, int height, uint32_t argb) override {
        filled.push_back({x, y, width, height, argb});
        return 0;
    }
};

}  // namespace kestrel::vistaro
