#include "landport/theater_location.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "core/commit_journal.h"
#include "formats/theater_georeference.h"

namespace kestrel::landport {

bool IsTheaterFileName(const std::string& name) {
    auto lower = [](std::string text) {
        std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
        return text;
    };
    const std::string wanted = lower(name);
    std::vector<std::string> names = {"theater.map", "theater.mea", lower(kGeoreferenceFileName), kJournalName,
                                      "fartiles.dds", "fartilesn.dds"};
    for (int lod = 0; lod < kLevelCount; ++lod) {
        names.push_back("theater.l" + std::to_string(lod));
        names.push_back("theater.o" + std::to_string(lod));
    }
    return std::find(names.begin(), names.end(), wanted) != names.end();
}

std::optional<TheaterLocation> LocateTheaterFor(const std::string& path, const ConsoleOutput& console) {
    TheaterLocation location;
    std::string why;
    if (LocateTheater(path, location, why)) return location;
    console.Error(path + ": " + why);
    return std::nullopt;
}

}  // namespace kestrel::landport
