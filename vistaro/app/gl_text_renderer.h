// The text renderer on SDL_ttf and OpenGL.  The face is looked up in the
// platform's fonts (font_file.h); where it is missing DejaVu Sans serves.  Lines are rasterised
// antialiased once and kept as textures while they are in use.
#pragma once

#include <epoxy/gl.h>

#include <SDL_ttf.h>

#include <list>
#include <string>
#include <unordered_map>

#include "vistaro/app/text_renderer.h"

namespace kestrel::vistaro {

class GlTextRenderer : public CTextRenderer {
public:
    GlTextRenderer(std::string face, int points);
    ~GlTextRenderer() override;
    GlTextRenderer(const GlTextRenderer&) = delete;
    GlTextRenderer& operator=(const GlTextRenderer&) = delete;

    // Where the back buffer's pixels map to; set before drawing.
    void SetTargetSize(int width, int height) {
        targetWidth_ = width;
        targetHeight_ = height;
    }
    // Dots per inch that the point size is scaled by.
    void SetDotsPerInch(int dpi) { dpi_ = dpi > 0 ? dpi : 96; }

    int InitDeviceObjects() override;
    int RestoreDeviceObjects() override;
    int InvalidateDeviceObjects() override;
    int DeleteDeviceObjects() override;
    int DrawText(int x, int y, uint32_t argb, const std::string& text) override;
    int GetTextExtent(const std::string& text, int& width, int& height) override;
    int FillRect(int x, int y, int width, int height, uint32_t argb) override;

private:
    struct Line {
        GLuint texture = 0;
        int width = 0;
        int height = 0;
        std::list<std::string>::iterator age;
    };
    const Line* Rasterise(const std::string& text);
    void ForgetLines();
    int OpenFont();
    void BeginQuads(uint32_t argb);
    void DrawQuad(GLuint texture, int x, int y, int width, int height);
    void EndQuads();

    std::string face_;
    int points_;
    int dpi_ = 96;
    TTF_Font* font_ = nullptr;
    GLuint program_ = 0;
    GLuint vertexArray_ = 0;
    GLuint vertexBuffer_ = 0;
    GLuint whiteTexture_ = 0;  // full coverage: the text's program fills rectangles with it
    GLint colourLocation_ = -1;
    GLint rectLocation_ = -1;
    int targetWidth_ = 400;
    int targetHeight_ = 300;
    std::unordered_map<std::string, Line> lines_;
    std::list<std::string> recent_;  // most recently drawn first
};

}  // namespace kestrel::vistaro
