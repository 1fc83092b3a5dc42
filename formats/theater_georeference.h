// Where a theater lies on the earth, kept beside its levels in the terrain
// folder as the small text file "Theater.geo" so that exports line up in GIS
// again.  It describes level 0's post grid; level n has the same origin and
// 2^n times the spacing.  Each post stands for the square cell east and
// north of its corner, so the grid's extent is width x spacing on a side.
//
//   # Kestrel theater georeference (written by landport)
//   crs: PROJCRS["WGS 84 / UTM zone 10N",...]     one line of WKT2, or "none"
//   origin: 500000 4100000       the south-west corner, in the CRS's units
//   spacing: 249.93551         level 0's post spacing, in the CRS's units
//   posts: 4096                   level 0's width
//
// Lines starting with "#" are comments; unknown keys are ignored, so that
// later versions may add some.  The file is read and written elsewhere
// (core/open_theater.h): this is its text only.
#pragma once

#include <cstdint>
#include <string>

namespace kestrel {

inline constexpr const char* kGeoreferenceFileName = "Theater.geo";

struct GeoreferenceRecord {
    std::string crsWkt;  // "" when the grid is a local one (no CRS)
    double originX = 0;
    double originY = 0;
    double spacing = 0;  // of level 0
    int32_t posts = 0;   // level 0's width
};

std::string FormatGeoreference(const GeoreferenceRecord& record);
// False with why ("line 3: the spacing is not a positive number") when text
// is no record.
bool ParseGeoreference(const std::string& text, GeoreferenceRecord& record, std::string& why);

}  // namespace kestrel
