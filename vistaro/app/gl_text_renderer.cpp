#include "vistaro/app/gl_text_renderer.h"

#include <algorithm>
#include <cstdio>

#include "vistaro/app/font_file.h"
#include "vistaro/device/gl_program.h"

namespace kestrel::vistaro {

namespace {

constexpr size_t kKeptLines = 128;

constexpr char kVertexShader[] = R"(#version 330 core
layout(location = 0) in vec2 corner;
uniform vec4 rect;  // left, top, width, height in clip units
out vec2 texCoord;
void main() {
    texCoord = corner;
    gl_Position = vec4(rect.x + corner.x * rect.z, rect.y - corner.y * rect.w, 0.0, 1.0);
}
)";

constexpr char kFragmentShader[] = R"(#version 330 core
in vec2 texCoord;
uniform sampler2D coverage;
uniform vec4 colour;
out vec4 result;
void main() {
    result = vec4(colour.rgb, colour.a * texture(coverage, texCoord).a);
}
)";

}  // namespace

GlTextRenderer::GlTextRenderer(std::string face, int points) : face_(std::move(face)), points_(points) {}

// Closes only the font. The OpenGL objects are released by InvalidateDeviceObjects, which has to
// run while the context is still current.
GlTextRenderer::~GlTextRenderer() {
    if (font_) TTF_CloseFont(font_);
}

// Does nothing once a font is open, so a dots-per-inch value set after the first success no longer
// changes the glyph size.
int GlTextRenderer::OpenFont() {
    if (font_) return 0;
    if (!TTF_WasInit() && TTF_Init() != 0) return -1;
    const std::string path = FindFontFile(face_);
    if (path.empty()) {
        std::fprintf(stderr, "vistaro: no font for \"%s\" nor DejaVu Sans\n", face_.c_str());
        return -1;
    }
    font_ = TTF_OpenFontDPI(path.c_str(), points_, static_cast<unsigned>(dpi_), static_cast<unsigned>(dpi_));
    if (!font_) {
        std::fprintf(stderr, "vistaro: cannot open font %s: %s\n", path.c_str(), TTF_GetError());
        return -1;
    }
    TTF_SetFontHinting(font_, TTF_HINTING_NORMAL);
    return 0;
}

int GlTextRenderer::InitDeviceObjects() { return OpenFont() == 0 ? 0 : -1; }

int GlTextRenderer::RestoreDeviceObjects() {
    if (program_) return 0;
    program_ = BuildGlProgram(kVertexShader, kFragmentShader);
    if (!program_) return -1;
    colourLocation_ = glGetUniformLocation(program_, "colour");
    rectLocation_ = glGetUniformLocation(program_, "rect");
    const float corners[] = {0, 0, 1, 0, 0, 1, 1, 1};
    glGenVertexArrays(1, &vertexArray_);
    glGenBuffers(1, &vertexBuffer_);
    glBindVertexArray(vertexArray_);
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
    glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glBindVertexArray(0);
    const uint8_t white[] = {255, 255, 255, 255};
    glGenTextures(1, &whiteTexture_);
    glBindTexture(GL_TEXTURE_2D, whiteTexture_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    return 0;
}

void GlTextRenderer::ForgetLines() {
    for (auto& [text, line] : lines_) glDeleteTextures(1, &line.texture);
    lines_.clear();
    recent_.clear();
}

int GlTextRenderer::InvalidateDeviceObjects() {
    ForgetLines();
    if (program_) glDeleteProgram(program_);
    if (vertexArray_) glDeleteVertexArrays(1, &vertexArray_);
    if (vertexBuffer_) glDeleteBuffers(1, &vertexBuffer_);
    if (whiteTexture_) glDeleteTextures(1, &whiteTexture_);
    program_ = vertexArray_ = vertexBuffer_ = whiteTexture_ = 0;
    return 0;
}

int GlTextRenderer::DeleteDeviceObjects() {
    InvalidateDeviceObjects();
    return 0;
}

// Returns the cached or newly made texture of one line, or null if rendering fails. The pointer is
// good only until the next call, which may evict that entry.
const GlTextRenderer::Line* GlTextRenderer::Rasterise(const std::string& text) {
    if (auto found = lines_.find(text); found != lines_.end()) {
        // Splicing moves the node to the front without invalidating the iterator stored in age.
        recent_.splice(recent_.begin(), recent_, found->second.age);
        return &found->second;
    }
    // Rendered in white because the fragment shader reads only the alpha; the colour comes from a
    // uniform, so one texture serves the same text in any colour.
    SDL_Surface* rendered = TTF_RenderUTF8_Blended(font_, text.c_str(), SDL_Color{255, 255, 255, 255});
    if (!rendered) return nullptr;
    SDL_Surface* surface = SDL_ConvertSurfaceFormat(rendered, SDL_PIXELFORMAT_ABGR8888, 0);
    SDL_FreeSurface(rendered);
    if (!surface) return nullptr;

    Line line;
    line.width = surface->w;
    line.height = surface->h;
    glGenTextures(1, &line.texture);
    glBindTexture(GL_TEXTURE_2D, line.texture);
    // Surface rows may be padded, so the row length is given in pixels, the pitch divided by 4
    // bytes. It goes back to 0 below so that later uploads are not affected.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, surface->pitch / 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, surface->w, surface->h, 0, GL_RGBA, GL_UNSIGNED_BYTE, surface->pixels);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    SDL_FreeSurface(surface);

    if (lines_.size() >= kKeptLines) {
        // A copy, since pop_back destroys the string that is still needed as the map key. Evicting
        // before inserting keeps at most 128 lines: the 129th distinct one drops the least
        // recently drawn.
        const std::string oldest = recent_.back();
        recent_.pop_back();
        glDeleteTextures(1, &lines_[oldest].texture);
        lines_.erase(oldest);
    }
    recent_.push_front(text);
    line.age = recent_.begin();
    return &(lines_[text] = line);
}

void GlTextRenderer::BeginQuads(uint32_t argb) {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, targetWidth_, targetHeight_);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glUseProgram(program_);
    glBindVertexArray(vertexArray_);
    glActiveTexture(GL_TEXTURE0);
    glUniform4f(colourLocation_, ((argb >> 16) & 0xFF) / 255.0f, ((argb >> 8) & 0xFF) / 255.0f,
                (argb & 0xFF) / 255.0f, ((argb >> 24) & 0xFF) / 255.0f);
}

void GlTextRenderer::DrawQuad(GLuint texture, int x, int y, int width, int height) {
    glBindTexture(GL_TEXTURE_2D, texture);
    const float left = 2.0f * x / targetWidth_ - 1.0f;
    const float upper = 1.0f - 2.0f * y / targetHeight_;
    glUniform4f(rectLocation_, left, upper, 2.0f * width / targetWidth_, 2.0f * height / targetHeight_);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

void GlTextRenderer::EndQuads() {
    glBindVertexArray(0);
    glDisable(GL_BLEND);
}

int GlTextRenderer::DrawText(int x, int y, uint32_t argb, const std::string& text) {
    if (!font_ || !program_) return -1;
    BeginQuads(argb);
    const int skip = TTF_FontLineSkip(font_);
    int top = y;
    for (const auto& textLine : SplitTextLines(text)) {
        if (!textLine.empty()) {
            if (const Line* line = Rasterise(textLine)) DrawQuad(line->texture, x, top, line->width, line->height);
        }
        top += skip;
    }
    EndQuads();
    return 0;
}

int GlTextRenderer::FillRect(int x, int y, int width, int height, uint32_t argb) {
    if (!program_) return -1;
    BeginQuads(argb);
    DrawQuad(whiteTexture_, x, y, width, height);
    EndQuads();
    return 0;
}

int GlTextRenderer::GetTextExtent(const std::string& text, int& width, int& height) {
    width = 0;
    height = 0;
    if (!font_) return -1;
    const auto textLines = SplitTextLines(text);
    for (const auto& line : textLines) {
        int w = 0, h = 0;
        if (!line.empty() && TTF_SizeUTF8(font_, line.c_str(), &w, &h) == 0) width = std::max(width, w);
    }
    // Empty lines count towards the height, matching the advance in DrawText: three lines with a
    // skip of 20 give 60.
    height = static_cast<int>(textLines.size()) * TTF_FontLineSkip(font_);
    return 0;
}

}  // namespace kestrel::vistaro
