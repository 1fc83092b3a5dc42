/*
 * Turns argument strings into a RunOptions and finds path values that are too long. ParseArguments
 * takes an argument's first character as the switch and passes the rest to a letter helper, the
 * level digits or a value field. Unknown switches and letters are skipped without a message. Flags
 * add up over repeated switches, a path keeps its first value, and the elevation method and
 * maximum phi keep their last.
 */
#include "landtweak/command_line.h"

#include <cctype>

#include "core/file_system.h"

namespace kestrel::landtweak {
namespace {

// Letters add up and either case works: -xM sets export and mea. The cast to unsigned char is
// needed because tolower has undefined behaviour for a negative char.
void SetCommandLetters(RunOptions& options, const std::string& letters) {
    for (const char letter : letters) {
        switch (std::tolower(static_cast<unsigned char>(letter))) {
            case 'x': options.Set(Command::kExport, true); break;
            case 't': options.Set(Command::kTargaExport, true); break;
            case 'r': options.Set(Command::kImport, true); break;
            case 'e': options.Set(Command::kElevation, true); break;
            case 'm': options.Set(Command::kMea, true); break;
            case 'n': options.Set(Command::kNormals, true); break;
            case 'i': options.Set(Command::kTargaImport, true); break;
            default: break;
        }
    }
}

void SetComponentLetters(RunOptions& options, const std::string& letters) {
    for (const char letter : letters) {
        switch (std::tolower(static_cast<unsigned char>(letter))) {
            case 't': options.components[static_cast<int>(Component::kTiles)] = true; break;
            case 'e': options.components[static_cast<int>(Component::kElevations)] = true; break;
            case 'p': options.components[static_cast<int>(Component::kPalette)] = true; break;
            case '1': options.components[static_cast<int>(Component::kTheta)] = true; break;
            case '2': options.components[static_cast<int>(Component::kPhi)] = true; break;
            case 'x': options.components[static_cast<int>(Component::kThetaPhi)] = true; break;
            default: break;
        }
    }
}

// The first value wins: %A followed by %B leaves A, so a later argument cannot override a path.
void SetFirst(std::optional<std::string>& field, const std::string& value) {
    if (!field) field = value;
}

}  // namespace

bool RunOptions::AnyCommand() const {
    for (const bool on : commands) {
        if (on) return true;
    }
    return false;
}

RunOptions ParseArguments(const std::vector<std::string>& arguments) {
    RunOptions options;
    for (const std::string& argument : arguments) {
        if (argument.empty()) continue;
        const std::string rest = argument.substr(1);
        switch (argument[0]) {
            case '-': SetCommandLetters(options, rest); break;
            case '=': SetComponentLetters(options, rest); break;
            case '#':
                for (const char digit : rest) {
                    // The range test keeps the index between 0 and 5; other characters are
                    // skipped, so #037 selects levels 0 and 3.
                    if (digit >= '0' && digit <= '5') options.lods[digit - '0'] = true;
                }
                break;
            // A switch character alone names nothing, so it sets nothing.
            case '%': if (!rest.empty()) SetFirst(options.terrainDir, rest); break;
            case '*': if (!rest.empty()) SetFirst(options.outDir, rest); break;
            case '~': if (!rest.empty()) SetFirst(options.inDir, rest); break;
            case '+': if (!rest.empty()) SetFirst(options.elvFile, rest); break;
            case '$': if (!rest.empty()) SetFirst(options.tgaFile, rest); break;
            case '@':
                // Just the first character counts, and a later valid one replaces it: @27 gives
                // method 2, while @4 leaves the method as it was.
                if (!rest.empty() && rest[0] >= '1' && rest[0] <= '3') options.elevationMethod = static_cast<int16_t>(rest[0] - '0');
                break;
            case '!': if (!rest.empty()) options.maximumPhi = ParseShortNumber(rest); break;
            case '?': options.help = true; break;
            default: break;
        }
    }
    return options;
}

std::string FindOverlongValue(const RunOptions& options) {
    const std::pair<const std::optional<std::string>*, const char*> values[] = {
        {&options.terrainDir, "TERRAINDIR"}, {&options.outDir, "OUT_DIR"}, {&options.inDir, "IN_DIR"},
        {&options.elvFile, "ELV_FILE"},      {&options.tgaFile, "TGA_FILE"},
    };
    for (const auto& [value, name] : values) {
        // value points to an optional, so the first test asks whether the switch was given. A path
        // of exactly kMaxPathLength passes, and the first overlong one in table order is reported.
        if (*value && value->value().size() > kMaxPathLength) return name;
    }
    return {};
}

}  // namespace kestrel::landtweak
