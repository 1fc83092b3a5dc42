// Land classes from a level-2 elevation grid alone, for a theater without
// a land-cover raster.  Each post takes the first class that fits:
//
//   sea        at or below 0 ft and joined to the grid's edge through posts
//              at or below 0 ft (4-connected), or marked in the water mask;
//              a basin below 0 ft enclosed by land stays land
//   shore      land within shorePosts posts of sea (8-connected steps, so a
//              ring around the coast)
//   rock       slope (central differences over the post spacing) steeper
//              than rockSlopePercent
//   snow       at or above snowFromFeet
//   mountains  at or above mountainsFromFeet
//   hills      at or above hillsFromFeet
//   low        the rest of the land
//
// The defaults suit level 2's posts (3280 ft, about 1 km, apart): hills from
// 1000 ft, mountains from 4000 ft, snow from 9000 ft, rock above a 40 %
// slope (about 22 degrees averaged over a kilometre), a shore one post wide.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "landport/class_grid.h"
#include "landport/theater_location.h"

namespace kestrel::landport {

// The codes of a ClassGrid of elevation classes.
enum class ElevationClass : int32_t { kSea, kShore, kLow, kHills, kMountains, kRock, kSnow };
inline constexpr int32_t kElevationClassCount = 7;

// "sea", "shore", "low", "hills", "mountains", "rock", "snow": the codes of
// the table's rows.
std::string_view ElevationClassName(ElevationClass c);

struct ElevationClassOptions {
    int32_t shorePosts = 1;
    int32_t hillsFromFeet = 1000;
    int32_t mountainsFromFeet = 4000;
    int32_t snowFromFeet = 9000;
    int32_t rockSlopePercent = 40;                           // rise per run, in percent
    double postSpacingFeet = 4 * kLevelZeroPostSpacingFeet;  // level 2's
};

// elevations: width x height posts in feet, rows south first.  waterMask:
// empty, or a byte per post, non-zero where the post is water (sea).
ClassGrid ClassifyElevations(std::span<const int16_t> elevations, int32_t width, int32_t height,
                             std::span<const uint8_t> waterMask, const ElevationClassOptions& options);

}  // namespace kestrel::landport
