#include "vistaro/core/usage_text.h"

#include <gtest/gtest.h>

namespace kestrel::vistaro {
namespace {

TEST(UsageText, TheUsageBoxAndTheTheaterSyntaxKeepTheirWords) {
    EXPECT_EQ(WrongArgumentsText(), "Wrong number of arguments. Syntax: \n Vistaro.exe [Terrain File] [Texture File]");
    EXPECT_EQ(TheaterSyntaxText(), "Syntax: \n Vistaro.exe [Theater Folder] [--level N]");
}

TEST(UsageText, TheHelpListsBothFormsEachOnALineOfItsOwn) {
    const std::string help = ViewerHelpText();
    EXPECT_NE(help.find("\n Vistaro.exe [Terrain File] [Texture File]\n"), std::string::npos) << help;
    EXPECT_NE(help.find("\n Vistaro.exe [Theater Folder] [--level N]\n"), std::string::npos) << help;
    for (const char* asking : {"--help", "-h", "-?", "/?"}) EXPECT_TRUE(IsHelpRequest(asking)) << asking;
    for (const char* other : {"--level", "-H", "help", "Korea", "--helpful", ""})
        EXPECT_FALSE(IsHelpRequest(other)) << other;
}

}  // namespace
}  // namespace kestrel::vistaro
