// recolour_tga IN OUT: the demo's stand-in for a paint program.  Swaps two
// palette entries of a palette-offset image and paints a rectangle a quarter
// of the image in from its lower-left corner.
#include <cstdio>

#include "core/tga_image.h"
#include "tools/recolour_image.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: recolour_tga IN.tga OUT.tga\n");
        return 2;
    }
    kestrel::TGAImageClass image;
    if (const int code = image.Load(argv[1]); code != 0) return code;
    const int32_t width = image.width;
    kestrel::RecolourOptions options;
    options.swapFirst = 1;
    options.swapSecond = 96;
    options.row = width / 4;
    options.column = width / 4;
    options.rows = width / 4;
    options.columns = width / 3;
    options.paintIndex = 200;
    const int code = kestrel::RecolourPaletteOffsetImage(argv[1], argv[2], options);
    if (code == 0) {
        std::printf("Swapped palette entries 1 and 96 and painted %d x %d pixels with entry 200: %s\n", options.columns,
                    options.rows, argv[2]);
    }
    return code;
}
