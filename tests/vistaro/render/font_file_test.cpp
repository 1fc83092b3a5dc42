// The HUD's face: Verdana where the platform has it, else DejaVu Sans (on
// Windows the copy the build puts beside the program), and always a file
// that SDL_ttf opens.

#include <gtest/gtest.h>

#include <SDL_ttf.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "vistaro/app/font_file.h"

namespace kestrel::vistaro {
namespace {

TEST(FontFile, NamedFaceOrDejaVuSans) {
    ASSERT_EQ(TTF_Init(), 0) << TTF_GetError();
    struct Case {
        const char* face;
        std::vector<std::string> families;  // what the file may hold
    };
    const Case cases[] = {
        {"Verdana", {"Verdana", "DejaVu Sans"}},
        {"DejaVu Sans", {"DejaVu Sans"}},
        {"No Face Of This Name", {"DejaVu Sans"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.face);
        const std::string path = FindFontFile(c.face);
        ASSERT_FALSE(path.empty());
        TTF_Font* font = TTF_OpenFontDPI(path.c_str(), 10, 96, 96);
        ASSERT_NE(font, nullptr) << path << ": " << TTF_GetError();
        const std::string family = TTF_FontFaceFamilyName(font) ? TTF_FontFaceFamilyName(font) : "";
        EXPECT_NE(std::find(c.families.begin(), c.families.end(), family), c.families.end()) << path << ": " << family;
        if (family == "DejaVu Sans") {
            EXPECT_EQ(std::filesystem::path(path).filename().string(), "DejaVuSans.ttf");
        }
        TTF_CloseFont(font);
    }
    TTF_Quit();
}

}  // namespace
}  // namespace kestrel::vistaro
