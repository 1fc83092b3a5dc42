#include "landsmith/command_line.h"

#include <cctype>

#include "core/file_system.h"

namespace kestrel::landsmith {
namespace {

// The most characters read after ! and w.
constexpr size_t kMaxNumberLength = 9;

void SetOnce(std::optional<std::string>& option, const std::string& value) {
    if (!option) option = value;
}

}  // namespace

int16_t ParseShortNumber(const std::string& value) {
    size_t i = 0;
    while (i < value.size() && std::isspace(static_cast<unsigned char>(value[i]))) ++i;
    bool negative = false;
    if (i < value.size() && (value[i] == '+' || value[i] == '-')) negative = value[i++] == '-';
    int64_t number = 0;
    for (; i < value.size() && std::isdigit(static_cast<unsigned char>(value[i])); ++i) {
        number = number * 10 + (value[i] - '0');
        if (number > 0xFFFFFFFFLL) number &= 0xFFFFFFFFLL;
    }
    if (negative) number = -number;
    return static_cast<int16_t>(static_cast<uint16_t>(number & 0xFFFF));
}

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
                options.maximumNormalAngle = ParseShortNumber(rest);
                if (rest.size() > kMaxNumberLength && options.overlongNumber.empty()) options.overlongNumber = "MAX_NORMAL_ANGLE";
                break;
            case 'w':
                options.farTileSize = ParseShortNumber(rest);
                if (rest.size() > kMaxNumberLength && options.overlongNumber.empty()) options.overlongNumber = "far-tile size";
                break;
            case '@':
                if (rest.size() >= 1 && rest[0] >= '1' && rest[0] <= '3') options.elevationMethod = static_cast<int16_t>(rest[0] - '0');
                break;
            case '?': options.help = true; break;
            default:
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

int16_t ClampMaximumNormalAngle(int16_t value) {
    if (value <= 0) return 2;
    if (value > 157) return 157;
    return value;
}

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

bool IsValidFarTileSize(int32_t farTileSize) { return farTileSize > 0 && farTileSize % 4 == 0; }

}  // namespace kestrel::landsmith
