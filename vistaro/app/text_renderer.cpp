#include "vistaro/app/text_renderer.h"

#include <algorithm>

namespace kestrel::vistaro {

std::vector<std::string> SplitTextLines(const std::string& text) {
    // Starts with one empty line, so empty text still measures 14 high and "a\n" gives two lines.
    std::vector<std::string> lines(1);
    for (const char c : text) {
        if (c == '\n') {
            lines.emplace_back();
        } else if (static_cast<unsigned char>(c) >= 32) {
            // Compared as unsigned, so bytes from 128 up are kept.
            lines.back().push_back(c);
        }
    }
    return lines;
}

int WidestTextWidth(CTextRenderer& renderer, std::span<const char* const> texts) {
    int widest = 0;
    for (const char* text : texts) {
        int width = 0, height = 0;
        if (renderer.GetTextExtent(text, width, height) != 0) return 0;
        widest = std::max(widest, width);
    }
    return widest;
}

int RecordingTextRenderer::GetTextExtent(const std::string& text, int& width, int& height) {
    const auto lines = SplitTextLines(text);
    width = 0;
    for (const auto& line : lines) width = std::max(width, static_cast<int>(line.size()) * 6);
    height = static_cast<int>(lines.size()) * 14;
    return 0;
}

}  // namespace kestrel::vistaro
