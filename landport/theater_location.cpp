#include "landport/theater_location.h"

namespace kestrel::landport {

std::optional<TheaterLocation> LocateTheaterFor(const std::string& path, const ConsoleOutput& console) {
    TheaterLocation location;
    std::string why;
    if (LocateTheater(path, location, why)) return location;
    console.Error(path + ": " + why);
    return std::nullopt;
}

}  // namespace kestrel::landport
