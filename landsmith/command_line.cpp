#include "landsmith/command_line.h"


#include "core/file_system.h"
#include "formats/far_tile_file.h"

namespace kestrel::landsmith {
namespace {

// The first value stays: "-a -b" gives folder "a". A bare "-" counts as a value too, an empty one.
void SetOnce(std::optional<std::string>& option, const std::string& value) {
    if (!option) option = value;
}

}  // namespace

LandsmithOptions ParseArguments(const std::vector<std::string>& arguments) {
    LandsmithOptions options;
    for (const std::string& argument : arguments) {
        if (argument.empty()) continue;
        const std::string rest = argument.substr(1);
        switch (argument[0]) {
            case '-': SetOnce(options.folder, rest); break;
            case '+': SetOnce(options.secondFile, rest); break;
            case '%': SetOnce(options.tileOffsetFile, rest); break;
            case '*': SetOnce(options.dayFile, rest); break;
            case '/': SetOnce(options.nightFile, rest); break;
            case '$': SetOnce(options.tgaFile, rest); break;
            case '!':
                // Unlike the paths, a repeated number replaces the earlier one, while the overlong
                // note keeps the first name.
                options.maximumNormalAngle = ParseShortNumber(rest);
                if (rest.size() > kMaxNumberLength && options.overlongNumber.empty()) options.overlongNumber = "MAX_NORMAL_ANGLE";
                break;
            case 'w':
                options.farTileSize = ParseShortNumber(rest);
                if (rest.size() > kMaxNumberLength && options.overlongNumber.empty()) options.overlongNumber = "far-tile size";
                break;
            case '@':
                // Only the first digit counts: "@2" and "@25" both choose 2, and "@7" changes
                // nothing.
                if (rest.size() >= 1 && rest[0] >= '1' && rest[0] <= '3') options.elevationMethod = static_cast<int16_t>(rest[0] - '0');
                break;
            case '?': options.help = true; break;
            default:
                // These words must match whole; other unknown arguments are ignored.
                if (argument == "c" || argument == "C") {
                    options.modeC = true;
                } else if (argument == "test") {
                    options.writeTestTiles = true;
                }
                break;
        }
    }
    return options;
}

// Paths are checked in table order, then numbers. Mode C gives some switches another meaning,
// hence the other names.
std::string FindOverlongValue(const LandsmithOptions& options) {
    const std::pair<const std::optional<std::string>*, const char*> paths[] = {
        {&options.folder, options.modeC ? "DDS_FOLDER" : "TERRDATA_PATH"},
        {&options.secondFile, options.modeC ? "TEXBIN_FILE" : "ELV_FILE"},
        {&options.tileOffsetFile, "TILEOFF_FILE"},
        {&options.dayFile, options.modeC ? "OUT_FT" : "IN_FT"},
        {&options.nightFile, options.modeC ? "OUT_NFT" : "IN_NFT"},
        {&options.tgaFile, "IN_TGA"},
    };
    for (const auto& [value, name] : paths) {
        if (*value && (*value)->size() > kMaxPathLength) return name;
    }
    return options.overlongNumber;
}

// Larger edges than far tiles take pass here: the build refuses them when
// its far tiles begin.
bool IsValidFarTileSize(int32_t farTileSize) {
    return CheckFarTileEdge(farTileSize) != FarTileEdgeCheck::kNotPositiveMultipleOf4;
}

}  // namespace kestrel::landsmith
