// libFuzzer target: any bytes as landport's land-class table (CSV).  A
// refused text leaves the table empty and says why; an accepted one has
// classes with tiles in range and colours of 24 bits, and printed again it
// reads back as the same table.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_support.h"
#include "landport/class_table.h"

using namespace kestrel;
using namespace kestrel::landport;

namespace {

void WriteSeeds(fuzz::Seeds& seeds) {
    seeds.Add("elevation.csv", FormatClassTable(DefaultElevationTable()));
    seeds.Add("quoted.csv",
              "code,name,tiles,colour\r\n"
              "\"243\",\"Land, with \"\"natural\"\" vegetation\",set:1 3,#000000\r\n"
              "# a comment\r\n"
              "-9,No data,0 1023,#FFFFFF\r\n");
    seeds.Dictionary({"code,name,tiles,colour\n", "set:", "#", "\"", ",", " ", "\r\n", "\xEF\xBB\xBF", "1023",
                      "4294967296", "-"});
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::WriteSeedsIfAsked(WriteSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    ClassTable table;
    std::string why;
    if (!ParseClassTable(text, table, why)) {
        if (why.empty() || !table.classes.empty()) std::abort();
        return 0;
    }
    if (table.classes.empty()) std::abort();
    for (const LandClass& row : table.classes) {
        if (row.code.empty() || row.name.empty() || row.tiles.empty() || row.colour > 0xFFFFFF) std::abort();
        for (const int32_t tile : row.tiles) {
            if (tile < 0 || tile > kLargestTileNumber) std::abort();
        }
    }
    ClassTable again;
    if (!ParseClassTable(FormatClassTable(table), again, why) || !(again == table)) std::abort();
    return 0;
}
