#include "landport/command_line.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <numbers>

namespace kestrel::landport {
namespace {

bool ParseDouble(const std::string& text, double& value) {
    const char* begin = text.data();
    if (!text.empty() && text[0] == '+') ++begin;
    const char* end = text.data() + text.size();
    const auto [rest, error] = std::from_chars(begin, end, value);
    return error == std::errc() && rest == end && begin != end && std::isfinite(value);
}

bool ParseInteger(const std::string& text, int& value) {
    const char* end = text.data() + text.size();
    const auto [rest, error] = std::from_chars(text.data(), end, value);
    return error == std::errc() && rest == end && !text.empty();
}

// Which subcommands take an option.
enum Takes : unsigned { kImport = 1, kExport = 2, kImageExport = 4, kImageImport = 8, kFartiles = 16 };

struct OptionRule {
    const char* name;
    int values;
    unsigned takenBy;
    // Stores the values; false with the reason when they do not serve.
    std::function<bool(LandportOptions&, const std::vector<std::string>&, std::string&)> store;
};

bool Numbers(const std::vector<std::string>& values, double* out, std::string& why) {
    for (size_t i = 0; i < values.size(); ++i) {
        if (!ParseDouble(values[i], out[i])) {
            why = "\"" + values[i] + "\" is not a number";
            return false;
        }
    }
    return true;
}

const std::vector<OptionRule>& Rules() {
    static const std::vector<OptionRule> rules = {
        {"--origin", 2, kImport,
         [](LandportOptions& o, const auto& v, std::string& why) {
             std::array<double, 2> xy{};
             if (!Numbers(v, xy.data(), why)) return false;
             o.origin = xy;
             return true;
         }},
        {"--area", 4, kImport,
         [](LandportOptions& o, const auto& v, std::string& why) {
             std::array<double, 4> box{};
             if (!Numbers(v, box.data(), why)) return false;
             if (box[2] <= box[0] || box[3] <= box[1]) {
                 why = "XMAX must exceed XMIN and YMAX must exceed YMIN";
                 return false;
             }
             o.area = box;
             return true;
         }},
        {"--srs", 1, kImport,
         [](LandportOptions& o, const auto& v, std::string&) {
             o.srs = v[0];
             return true;
         }},
        {"--cell-size", 1, kImport,
         [](LandportOptions& o, const auto& v, std::string& why) {
             double metres = 0;
             if (!Numbers(v, &metres, why)) return false;
             if (metres <= 0) {
                 why = "a cell's size on the ground is a positive number of metres";
                 return false;
             }
             o.cellSize = metres;
             return true;
         }},
        {"--fit", 0, kImport,
         [](LandportOptions& o, const auto&, std::string&) {
             o.fit = true;
             return true;
         }},
        {"--units", 1, kImport | kExport,
         [](LandportOptions& o, const auto& v, std::string& why) {
             if (v[0] == "m") {
                 o.units = VerticalUnit::kMetre;
             } else if (v[0] == "ft") {
                 o.units = VerticalUnit::kFoot;
             } else {
                 why = "the units are m or ft";
                 return false;
             }
             return true;
         }},
        {"--z-range", 2, kImport | kExport,
         [](LandportOptions& o, const auto& v, std::string& why) {
             std::array<double, 2> range{};
             if (!Numbers(v, range.data(), why)) return false;
             if (range[1] <= range[0]) {
                 why = "HIGH must exceed LOW";
                 return false;
             }
             o.zRange = range;
             return true;
         }},
        {"--nodata", 1, kImport,
         [](LandportOptions& o, const auto& v, std::string& why) {
             if (!Numbers(v, &o.nodataFeet, why)) return false;
             if (o.nodataFeet < -32768 || o.nodataFeet > 32767) {
                 why = "it must lie within -32768 to 32767 ft";
                 return false;
             }
             return true;
         }},
        {"--resample", 1, kImport,
         [](LandportOptions& o, const auto& v, std::string& why) {
             for (Resampling r : {Resampling::kAverage, Resampling::kCubic, Resampling::kBilinear, Resampling::kNearest,
                                  Resampling::kLanczos}) {
                 if (v[0] == ResamplingName(r)) {
                     o.resampling = r;
                     return true;
                 }
             }
             why = "it is one of average, cubic, bilinear, nearest, lanczos";
             return false;
         }},
        {"--method", 1, kImport,
         [](LandportOptions& o, const auto& v, std::string& why) {
             const char* names[] = {"rms", "mean", "max"};
             for (int i = 0; i < 3; ++i) {
                 if (v[0] == names[i]) {
                     o.elevationMethod = static_cast<int16_t>(i + 1);
                     return true;
                 }
             }
             why = "it is one of rms, mean, max";
             return false;
         }},
        {"--max-slope", 1, kImport,
         [](LandportOptions& o, const auto& v, std::string& why) {
             double degrees = 0;
             if (!Numbers(v, &degrees, why)) return false;
             if (degrees <= 0 || degrees > 90) {
                 why = "it is an angle above 0 and at most 90 degrees";
                 return false;
             }
             // The normals take the angle in hundredths of a radian.
             o.maximumPhi = static_cast<int16_t>(std::lround(degrees * std::numbers::pi / 180.0 * 100.0));
             return true;
         }},
        {"--force", 0, kImport,
         [](LandportOptions& o, const auto&, std::string&) {
             o.force = true;
             return true;
         }},
        {"--clamp", 0, kImport,
         [](LandportOptions& o, const auto&, std::string&) {
             o.clamp = true;
             return true;
         }},
        {"--allow-network", 0, kImport | kImageImport,
         [](LandportOptions& o, const auto&, std::string&) {
             o.allowNetwork = true;
             return true;
         }},
        {"--level", 1, kExport | kImageExport | kImageImport | kFartiles,
         [](LandportOptions& o, const auto& v, std::string& why) {
             int level = 0;
             if (!ParseInteger(v[0], level) || level < 0 || level > 5) {
                 why = "the level is 0 to 5";
                 return false;
             }
             o.levels.push_back(level);
             return true;
         }},
        {"--format", 1, kExport | kFartiles,
         [](LandportOptions& o, const auto& v, std::string&) {
             o.format = v[0];
             return true;
         }},
        {"--nearest", 0, kImageImport,
         [](LandportOptions& o, const auto&, std::string&) {
             o.nearest = true;
             return true;
         }},
        {"--with-palette", 0, kImageImport,
         [](LandportOptions& o, const auto&, std::string&) {
             o.withPalette = true;
             return true;
         }},
        {"--flip", 0, kImageImport,
         [](LandportOptions& o, const auto&, std::string&) {
             o.flip = true;
             return true;
         }},
    };
    return rules;
}

unsigned TakesFor(Subcommand command) {
    switch (command) {
        case Subcommand::kElevationImport: return kImport;
        case Subcommand::kElevationExport: return kExport;
        case Subcommand::kImageExport: return kImageExport;
        case Subcommand::kImageImport: return kImageImport;
        case Subcommand::kFartilesExport: return kFartiles;
        default: return 0;
    }
}

const char* CommandName(Subcommand command) {
    switch (command) {
        case Subcommand::kInfo: return "info";
        case Subcommand::kElevationImport: return "elevation import";
        case Subcommand::kElevationExport: return "elevation export";
        case Subcommand::kElevationVrt: return "elevation vrt";
        case Subcommand::kImageExport: return "image export";
        case Subcommand::kImageImport: return "image import";
        case Subcommand::kFartilesExport: return "fartiles export";
        default: return "landport";
    }
}

// Which subcommand the first operands name; the operands used up go to used.
bool FindSubcommand(const std::vector<std::string>& operands, Subcommand& command, size_t& used, std::string& error) {
    if (operands.empty()) {
        error = "no command given (try \"landport --help\")";
        return false;
    }
    if (operands[0] == "info") {
        command = Subcommand::kInfo;
        used = 1;
        return true;
    }
    if (operands[0] == "elevation") {
        const std::string sub = operands.size() > 1 ? operands[1] : "";
        if (sub == "import") command = Subcommand::kElevationImport;
        else if (sub == "export") command = Subcommand::kElevationExport;
        else if (sub == "vrt") command = Subcommand::kElevationVrt;
        else {
            error = sub.empty() ? "\"elevation\" needs import, export or vrt"
                                : "\"elevation " + sub + "\" is no command: import, export or vrt";
            return false;
        }
        used = 2;
        return true;
    }
    if (operands[0] == "image") {
        const std::string sub = operands.size() > 1 ? operands[1] : "";
        if (sub == "import") command = Subcommand::kImageImport;
        else if (sub == "export") command = Subcommand::kImageExport;
        else {
            error = sub.empty() ? "\"image\" needs import or export" : "\"image " + sub + "\" is no command: import or export";
            return false;
        }
        used = 2;
        return true;
    }
    if (operands[0] == "fartiles") {
        const std::string sub = operands.size() > 1 ? operands[1] : "";
        if (sub != "export") {
            error = sub.empty() ? "\"fartiles\" needs export" : "\"fartiles " + sub + "\" is no command: export";
            return false;
        }
        command = Subcommand::kFartilesExport;
        used = 2;
        return true;
    }
    error = "\"" + operands[0] + "\" is no command (try \"landport --help\")";
    return false;
}

}  // namespace

const char* ResamplingName(Resampling resampling) {
    switch (resampling) {
        case Resampling::kAverage: return "average";
        case Resampling::kCubic: return "cubic";
        case Resampling::kBilinear: return "bilinear";
        case Resampling::kNearest: return "nearest";
        case Resampling::kLanczos: return "lanczos";
    }
    return "average";
}

const char* VerticalUnitName(VerticalUnit unit) {
    switch (unit) {
        case VerticalUnit::kMetre: return "m";
        case VerticalUnit::kFoot: return "ft";
        case VerticalUnit::kUsSurveyFoot: return "US survey ft";
    }
    return "m";
}

double FeetPerUnit(VerticalUnit unit) {
    switch (unit) {
        case VerticalUnit::kMetre: return 1.0 / 0.3048;
        case VerticalUnit::kFoot: return 1.0;
        case VerticalUnit::kUsSurveyFoot: return (1200.0 / 3937.0) / 0.3048;
    }
    return 1.0;
}

bool ParseLandportArguments(const std::vector<std::string>& arguments, LandportOptions& options, std::string& error) {
    options = LandportOptions{};
    std::vector<std::string> operands;
    struct Given {
        const OptionRule* rule;
        std::vector<std::string> values;
    };
    std::vector<Given> given;
    bool operandsOnly = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (operandsOnly || argument.size() < 2 || argument[0] != '-' ||
            (argument[1] != '-' && argument != "-q" && argument != "-h")) {
            operands.push_back(argument);
            continue;
        }
        if (argument == "--") {
            operandsOnly = true;
        } else if (argument == "--help" || argument == "-h") {
            options.help = true;
        } else if (argument == "--version") {
            options.version = true;
        } else if (argument == "-q" || argument == "--quiet") {
            options.quiet = true;
        } else {
            std::string name = argument;
            std::vector<std::string> values;
            if (const size_t equals = name.find('='); equals != std::string::npos) {
                values.push_back(name.substr(equals + 1));
                name.resize(equals);
            }
            const OptionRule* rule = nullptr;
            for (const OptionRule& candidate : Rules()) {
                if (name == candidate.name) rule = &candidate;
            }
            if (rule == nullptr) {
                error = "unknown option " + name;
                return false;
            }
            if (!values.empty() && rule->values != 1) {
                error = name + " takes " + std::to_string(rule->values) + " values, not NAME=VALUE";
                return false;
            }
            while (static_cast<int>(values.size()) < rule->values) {
                if (++i >= arguments.size()) {
                    error = name + " needs " + std::to_string(rule->values) + (rule->values == 1 ? " value" : " values");
                    return false;
                }
                values.push_back(arguments[i]);
            }
            given.push_back({rule, std::move(values)});
        }
    }
    if (options.version) return true;
    if (operands.empty() && options.help) return true;

    size_t used = 0;
    if (!FindSubcommand(operands, options.command, used, error)) return false;
    if (options.help) return true;

    const std::string name = CommandName(options.command);
    for (const Given& option : given) {
        if ((option.rule->takenBy & TakesFor(options.command)) == 0) {
            error = std::string(option.rule->name) + " is no option of \"" + name + "\"";
            return false;
        }
        std::string why;
        if (!option.rule->store(options, option.values, why)) {
            error = std::string(option.rule->name) + ": " + why;
            return false;
        }
    }
    if (options.origin && options.area) {
        error = "--origin and --area are two ways to place the theater: give one";
        return false;
    }
    if (options.origin && options.fit) {
        error = "--fit fits the source to the theater and --origin places it at true scale: give one";
        return false;
    }
    if (options.origin && !options.srs) {
        error = "--origin needs --srs, the CRS its coordinates are in";
        return false;
    }
    if (options.levels.size() > 1 && options.command != Subcommand::kImageImport) {
        error = "--level is given once to \"" + name + "\"";
        return false;
    }
    if (options.command == Subcommand::kFartilesExport) {
        if (!options.levels.empty() && options.levels[0] < 3) {
            error = "--level: the far tiles are levels 3, 4 and 5";
            return false;
        }
        if (options.format && *options.format != "png" && *options.format != "dds") {
            error = "--format: the far tiles are written as png or dds";
            return false;
        }
        if (options.format == "dds") options.fartilesFormat = FartilesFormat::kDds;
        options.format.reset();
    }
    if (options.command == Subcommand::kImageImport) {
        // Each level once, in the order given.
        std::vector<int> once;
        for (int level : options.levels) {
            if (std::find(once.begin(), once.end(), level) == once.end()) once.push_back(level);
        }
        options.levels = once;
    }
    options.level = !options.levels.empty()                        ? options.levels[0]
                    : options.command == Subcommand::kImageExport ? 2
                                                                  : 0;

    const std::vector<std::string> rest(operands.begin() + static_cast<std::ptrdiff_t>(used), operands.end());
    const size_t wanted = options.command == Subcommand::kInfo ? 1 : 2;
    if (rest.size() != wanted) {
        error = "\"" + name + "\" takes " + (wanted == 1 ? "one operand" : "two operands") + ", " +
                std::to_string(rest.size()) + " given (try \"landport " + name + " --help\")";
        return false;
    }
    switch (options.command) {
        case Subcommand::kInfo: options.theaterDir = rest[0]; break;
        case Subcommand::kElevationImport:
            options.source = rest[0];
            options.theaterDir = rest[1];
            break;
        case Subcommand::kElevationExport:
        case Subcommand::kImageExport:
        case Subcommand::kFartilesExport:
            options.theaterDir = rest[0];
            options.output = rest[1];
            break;
        case Subcommand::kImageImport:
            options.source = rest[0];
            options.theaterDir = rest[1];
            break;
        case Subcommand::kElevationVrt:
            options.source = rest[0];
            options.output = rest[1];
            break;
        case Subcommand::kNone: break;
    }
    return true;
}

}  // namespace kestrel::landport
