// libFuzzer target: any bytes as a theater's georeference record
// (Theater.geo).  A refused text leaves the record untouched and says why; an
// accepted one has a positive spacing and grid width, and written out again it
// reads back as the same record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "formats/theater_georeference.h"
#include "fuzz/fuzz_support.h"

using namespace kestrel;

namespace {

void WriteSeeds(fuzz::Seeds& seeds) {
    GeoreferenceRecord record;
    record.crsWkt = "PROJCRS[\"WGS 84 / UTM zone 10N\",ID[\"EPSG\",32610]]";
    record.originX = 485000;
    record.originY = 4083000;
    record.spacing = 249.93447451171878;
    record.posts = 4096;
    seeds.Add("utm.geo", FormatGeoreference(record));
    record.crsWkt.clear();
    record.spacing = 819.995;
    seeds.Add("local.geo", FormatGeoreference(record));
    seeds.Dictionary({"crs: ", "origin: ", "spacing: ", "posts: ", "none", "# ", "\r\n", "1e308", "-0", "nan"});
}

bool Same(const GeoreferenceRecord& a, const GeoreferenceRecord& b) {
    return a.crsWkt == b.crsWkt && a.originX == b.originX && a.originY == b.originY && a.spacing == b.spacing &&
           a.posts == b.posts;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::WriteSeedsIfAsked(WriteSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    GeoreferenceRecord record;
    record.posts = -7;  // a marker: a refusal must leave it
    std::string why;
    if (!ParseGeoreference(text, record, why)) {
        if (why.empty() || record.posts != -7) std::abort();
        return 0;
    }
    if (!(record.spacing > 0) || record.posts < 1) std::abort();
    GeoreferenceRecord again;
    // A CRS line holding a line break cannot be written back as one line;
    // everything else must survive the round trip.
    if (record.crsWkt.find_first_of("\r\n") != std::string::npos) return 0;
    if (!ParseGeoreference(FormatGeoreference(record), again, why) || !Same(record, again)) std::abort();
    return 0;
}
