#include "vistaro/core/usage_text.h"

namespace kestrel::vistaro {

std::string WrongArgumentsText() { return std::string("Wrong number of arguments. Syntax: \n") + kGridFormLine; }

std::string TheaterSyntaxText() { return std::string("Syntax: \n") + kTheaterFormLine; }

bool IsHelpRequest(const std::string& argument) {
    return argument == "--help" || argument == "-h" || argument == "-?" || argument == "/?";
}

std::string ViewerHelpText() {
    return std::string("Vistaro: a terrain in 3D, to walk or fly over.\n") +
           "Syntax: \n" + kGridFormLine + "\n" + kTheaterFormLine + "\n" +
           "\n"
           "[Terrain File]    a height-grid file (signed 32-bit count, float spacing,\n"
           "                  signed 16-bit elevations)\n"
           "[Texture File]    the image laid over it (BMP, PNG, JPEG, TGA or DDS)\n"
           "[Theater Folder]  a theater's folder (holding terrain/) or its terrain\n"
           "                  folder: a level's elevations in its palette's colours,\n"
           "                  the whole theater in view from the south\n"
           "--level N         the level to show, 0 to 5; else the finest one of at\n"
           "                  most 1024 posts across\n"
           "\n"
           "Exit codes: 10 wrong arguments or an unreadable terrain file or level,\n"
           "11 an unusable texture or Theater.map, 13 no display to show the window\n"
           "on, 0 otherwise.  F1 in the window lists the keys.\n";
}

}  // namespace kestrel::vistaro
