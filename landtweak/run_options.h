// The settings of one Landtweak run, filled from the command line.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "console/tool_settings.h"

namespace kestrel::landtweak {

// Commands, in their fixed order of execution inside a level.
enum class Command { kExport, kTargaExport, kImport, kElevation, kMea, kNormals, kTargaImport };
inline constexpr int kCommandCount = 7;

// Component files, in the order they are always handled.
enum class Component { kTiles, kElevations, kPalette, kTheta, kPhi, kThetaPhi };
inline constexpr int kComponentCount = 6;

struct RunOptions {
    std::array<bool, kCommandCount> commands{};
    std::array<bool, kComponentCount> components{};
    std::array<bool, 6> lods{};
    std::optional<std::string> terrainDir;  // TERRAINDIR
    std::optional<std::string> outDir;      // OUT_DIR
    std::optional<std::string> inDir;       // IN_DIR
    std::optional<std::string> elvFile;     // ELV_FILE
    std::optional<std::string> tgaFile;     // TGA_FILE (IN_TGA in the help)
    int16_t elevationMethod = kDefaultElevationMethod;
    int16_t maximumPhi = kDefaultMaximumPhi;
    bool help = false;

    bool Has(Command command) const { return commands[static_cast<int>(command)]; }
    void Set(Command command, bool on) { commands[static_cast<int>(command)] = on; }
    bool Has(Component component) const { return components[static_cast<int>(component)]; }
    bool AnyCommand() const;
};

}  // namespace kestrel::landtweak
