#include "landport/command_line.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <functional>
#include <numbers>

namespace kestrel::landport {
namespace {

// Accepts text only when the whole of it is one finite number. std::from_chars takes no leading
// plus, so that is skipped by hand; it does read "inf" and "nan", which isfinite turns away.
// Comparing rest with end makes "12.5m" fail where "12.5" passes.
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

using Values = std::vector<std::string>;

bool Numbers(const Values& values, double* out, std::string& why) {
    for (size_t i = 0; i < values.size(); ++i) {
        if (!ParseDouble(values[i], out[i])) {
            why = "\"" + values[i] + "\" is not a number";
            return false;
        }
    }
    return true;
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// An option of one or more commands: each command's options struct has a
// field of its own for it.
struct OptionRule {
    std::vector<const char*> names;  // the option and its aliases
    int values;
    bool once = false;  // given at most once
    std::function<bool(const ParsedCommand&)> takes;
    // Stores the values into the command's options; false with the reason
    // when they do not serve.
    std::function<bool(ParsedCommand&, const Values&, std::string&)> store;
};

// The options struct a pointer to one of its fields belongs to (in
// decltype only).
template <class Options, class Field>
Options OptionsOf(Field Options::*);

// A rule that parses its values into the field of each command's options
// named by fields (pointers to members of the options structs).
template <auto... fields, class Parse>
OptionRule Rule(std::vector<const char*> names, int values, Parse parse, bool once = false) {
    OptionRule rule{std::move(names), values, once, {}, {}};
    rule.takes = [](const ParsedCommand& command) {
        return (std::holds_alternative<decltype(OptionsOf(fields))>(command) || ...);
    };
    rule.store = [parse](ParsedCommand& command, const Values& given, std::string& why) {
        bool stored = true;
        const auto into = [&]<auto field>() {
            if (auto* options = std::get_if<decltype(OptionsOf(field))>(&command)) {
                stored = parse(given, options->*field, why);
            }
        };
        (into.template operator()<fields>(), ...);
        return stored;
    };
    return rule;
}

bool SetTrue(const Values&, bool& flag, std::string&) {
    flag = true;
    return true;
}

bool ParseUnits(const Values& v, std::optional<VerticalUnit>& units, std::string& why) {
    if (v[0] == "m") {
        units = VerticalUnit::kMetre;
    } else if (v[0] == "ft") {
        units = VerticalUnit::kFoot;
    } else {
        why = "the units are m or ft";
        return false;
    }
    return true;
}

bool ParseZRange(const Values& v, std::optional<std::array<double, 2>>& zRange, std::string& why) {
    std::array<double, 2> range{};
    if (!Numbers(v, range.data(), why)) return false;
    if (range[1] <= range[0]) {
        why = "HIGH must exceed LOW";
        return false;
    }
    zRange = range;
    return true;
}

bool ParseLevel(const Values& v, int& level, std::string& why) {
    if (!ParseInteger(v[0], level) || level < 0 || level > 5) {
        why = "the level is 0 to 5";
        return false;
    }
    return true;
}

// Formats: --of and its aliases name what the command writes.
const std::vector<const char*> kFormatNames = {"--of", "--format", "--output-format"};

const std::vector<OptionRule>& Rules() {
    static const std::vector<OptionRule> rules = {
        Rule<&ElevationImportOptions::origin>({"--origin"}, 2,
                                              [](const Values& v, auto& origin, std::string& why) {
                                                  std::array<double, 2> xy{};
                                                  if (!Numbers(v, xy.data(), why)) return false;
                                                  origin = xy;
                                                  return true;
                                              }),
        Rule<&ElevationImportOptions::area>({"--area"}, 4,
                                            [](const Values& v, auto& area, std::string& why) {
                                                std::array<double, 4> box{};
                                                if (!Numbers(v, box.data(), why)) return false;
                                                if (box[2] <= box[0] || box[3] <= box[1]) {
                                                    why = "XMAX must exceed XMIN and YMAX must exceed YMIN";
                                                    return false;
                                                }
                                                area = box;
                                                return true;
                                            }),
        Rule<&ElevationImportOptions::srs>({"--srs"}, 1,
                                           [](const Values& v, auto& srs, std::string&) {
                                               srs = v[0];
                                               return true;
                                           }),
        Rule<&ElevationImportOptions::cellSize>({"--cell-size"}, 1,
                                                [](const Values& v, auto& cellSize, std::string& why) {
                                                    double metres = 0;
                                                    if (!Numbers(v, &metres, why)) return false;
                                                    if (metres <= 0) {
                                                        why = "a cell's size on the ground is a positive number of "
                                                              "metres";
                                                        return false;
                                                    }
                                                    cellSize = metres;
                                                    return true;
                                                }),
        Rule<&ElevationImportOptions::fit>({"--fit"}, 0, SetTrue),
        Rule<&ElevationImportOptions::units, &ElevationExportOptions::units>({"--units"}, 1, ParseUnits),
        Rule<&ElevationImportOptions::zRange, &ElevationExportOptions::zRange>({"--z-range"}, 2, ParseZRange),
        Rule<&ElevationImportOptions::nodataFeet>({"--nodata"}, 1,
                                                  [](const Values& v, double& nodataFeet, std::string& why) {
                                                      if (!Numbers(v, &nodataFeet, why)) return false;
                                                      if (nodataFeet < -32768 || nodataFeet > 32767) {
                                                          why = "it must lie within -32768 to 32767 ft";
                                                          return false;
                                                      }
                                                      return true;
                                                  }),
        Rule<&ElevationImportOptions::resampling>(
            {"--resample"}, 1,
            [](const Values& v, auto& resampling, std::string& why) {
                for (Resampling r : {Resampling::kAverage, Resampling::kCubic, Resampling::kBilinear,
                                     Resampling::kNearest, Resampling::kLanczos}) {
                    if (v[0] == ResamplingName(r)) {
                        resampling = r;
                        return true;
                    }
                }
                why = "it is one of average, cubic, bilinear, nearest, lanczos";
                return false;
            }),
        Rule<&ElevationImportOptions::elevationMethod>({"--method"}, 1,
                                                       [](const Values& v, int16_t& method, std::string& why) {
                                                           const char* names[] = {"rms", "mean", "max"};
                                                           for (int i = 0; i < 3; ++i) {
                                                               if (v[0] == names[i]) {
                                                                   method = static_cast<int16_t>(i + 1);
                                                                   return true;
                                                               }
                                                           }
                                                           why = "it is one of rms, mean, max";
                                                           return false;
                                                       }),
        Rule<&ElevationImportOptions::maximumPhi>(
            {"--max-slope"}, 1,
            [](const Values& v, int16_t& maximumPhi, std::string& why) {
                double degrees = 0;
                if (!Numbers(v, &degrees, why)) return false;
                if (degrees <= 0 || degrees > 90) {
                    why = "it is an angle above 0 and at most 90 degrees";
                    return false;
                }
                // The normals take the angle in hundredths of a radian.
                maximumPhi = static_cast<int16_t>(std::lround(degrees * std::numbers::pi / 180.0 * 100.0));
                return true;
            }),
        Rule<&ElevationImportOptions::force>({"--force"}, 0, SetTrue),
        Rule<&ElevationImportOptions::clamp>({"--clamp"}, 0, SetTrue),
        Rule<&ElevationImportOptions::allowNetwork, &ImageImportOptions::allowNetwork>({"--allow-network"}, 0,
                                                                                       SetTrue),
        // One level for a raster export; a list of them for the image import
        // and the far tiles.
        Rule<&ElevationExportOptions::level, &ImageExportOptions::level>({"--level"}, 1, ParseLevel, true),
        Rule<&ImageImportOptions::levels>({"--level"}, 1,
                                          [](const Values& v, std::vector<int>& levels, std::string& why) {
                                              int level = 0;
                                              if (!ParseLevel(v, level, why)) return false;
                                              // Each level once, in the order given.
                                              if (std::find(levels.begin(), levels.end(), level) == levels.end()) {
                                                  levels.push_back(level);
                                              }
                                              return true;
                                          }),
        Rule<&FartilesExportOptions::levels>({"--level"}, 1,
                                             [](const Values& v, std::vector<int>& levels, std::string& why) {
                                                 int level = 0;
                                                 if (!ParseLevel(v, level, why)) return false;
                                                 if (level < 3) {
                                                     why = "the far tiles are levels 3, 4 and 5";
                                                     return false;
                                                 }
                                                 levels.push_back(level);
                                                 return true;
                                             },
                                             true),
        Rule<&InfoOptions::format>(kFormatNames, 1,
                                   [](const Values& v, InfoFormat& format, std::string& why) {
                                       if (Lower(v[0]) == "text") {
                                           format = InfoFormat::kText;
                                       } else if (Lower(v[0]) == "json") {
                                           format = InfoFormat::kJson;
                                       } else {
                                           why = "the theater's description is written as text or json";
                                           return false;
                                       }
                                       return true;
                                   }),
        // A GDAL driver's short name, which the raster exports check.
        Rule<&ElevationExportOptions::format, &ImageExportOptions::format>(kFormatNames, 1,
                                              [](const Values& v, std::optional<std::string>& format, std::string&) {
                                                  format = v[0];
                                                  return true;
                                              }),
        Rule<&FartilesExportOptions::format>(kFormatNames, 1,
                                             [](const Values& v, FartilesFormat& format, std::string& why) {
                                                 if (Lower(v[0]) == "png") {
                                                     format = FartilesFormat::kPng;
                                                 } else if (Lower(v[0]) == "dds") {
                                                     format = FartilesFormat::kDds;
                                                 } else {
                                                     why = "the far tiles are written as PNG or DDS";
                                                     return false;
                                                 }
                                                 return true;
                                             }),
        Rule<&ElevationExportOptions::overwrite, &ComponentVrtOptions::overwrite, &ImageExportOptions::overwrite,
             &FartilesExportOptions::overwrite>({"--overwrite"}, 0, SetTrue),
        Rule<&ImageImportOptions::nearest>({"--nearest"}, 0, SetTrue),
        Rule<&ImageImportOptions::withPalette>({"--with-palette"}, 0, SetTrue),
        Rule<&ImageImportOptions::flip>({"--flip"}, 0, SetTrue),
    };
    return rules;
}

bool Named(const OptionRule& rule, const std::string& name) {
    return std::any_of(rule.names.begin(), rule.names.end(), [&](const char* n) { return name == n; });
}

ParsedCommand OptionsFor(Subcommand command) {
    switch (command) {
        case Subcommand::kInfo: return InfoOptions{};
        case Subcommand::kElevationImport: return ElevationImportOptions{};
        case Subcommand::kElevationExport: return ElevationExportOptions{};
        case Subcommand::kElevationVrt: return ComponentVrtOptions{};
        case Subcommand::kImageExport: return ImageExportOptions{};
        case Subcommand::kImageImport: return ImageImportOptions{};
        case Subcommand::kFartilesExport: return FartilesExportOptions{};
        case Subcommand::kNone: break;
    }
    return std::monostate{};
}

// The operands after the subcommand's words, into its options.
void StoreOperands(const Values& rest, ParsedCommand& command) {
    std::visit(Overloaded{
                   [](std::monostate&) {},
                   [&](InfoOptions& o) { o.theaterDir = rest[0]; },
                   [&](ElevationImportOptions& o) {
                       o.source = rest[0];
                       o.theaterDir = rest[1];
                   },
                   [&](ElevationExportOptions& o) {
                       o.theaterDir = rest[0];
                       o.output = rest[1];
                   },
                   [&](ComponentVrtOptions& o) {
                       o.source = rest[0];
                       o.output = rest[1];
                   },
                   [&](ImageExportOptions& o) {
                       o.theaterDir = rest[0];
                       o.output = rest[1];
                   },
                   [&](ImageImportOptions& o) {
                       o.source = rest[0];
                       o.theaterDir = rest[1];
                   },
                   [&](FartilesExportOptions& o) {
                       o.theaterDir = rest[0];
                       o.output = rest[1];
                   },
               },
               command);
}

// The checks of options that only make sense together.
bool CheckPlacement(const ElevationImportOptions& options, std::string& error) {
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
    return true;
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

// Multiplying a height in unit by the result gives international feet of 0.3048 m. A metre is
// about 3.28084 ft; a US survey foot, 1200/3937 m, is about 1.000002 ft, which makes 0.06 ft at a
// height of 30,000.
double FeetPerUnit(VerticalUnit unit) {
    switch (unit) {
        case VerticalUnit::kMetre: return 1.0 / 0.3048;
        case VerticalUnit::kFoot: return 1.0;
        case VerticalUnit::kUsSurveyFoot: return (1200.0 / 3937.0) / 0.3048;
    }
    return 1.0;
}

Subcommand SubcommandOf(const ParsedCommand& command) {
    return std::visit(Overloaded{
                          [](const std::monostate&) { return Subcommand::kNone; },
                          [](const InfoOptions&) { return Subcommand::kInfo; },
                          [](const ElevationImportOptions&) { return Subcommand::kElevationImport; },
                          [](const ElevationExportOptions&) { return Subcommand::kElevationExport; },
                          [](const ComponentVrtOptions&) { return Subcommand::kElevationVrt; },
                          [](const ImageExportOptions&) { return Subcommand::kImageExport; },
                          [](const ImageImportOptions&) { return Subcommand::kImageImport; },
                          [](const FartilesExportOptions&) { return Subcommand::kFartilesExport; },
                      },
                      command);
}

bool ParseLandportArguments(const std::vector<std::string>& arguments, CommandLine& commandLine, std::string& error) {
    commandLine = CommandLine{};
    CommonOptions& common = commandLine.common;
    std::vector<std::string> operands;
    struct Given {
        std::string name;  // as given: an alias names the option in messages
        Values values;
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
            common.help = true;
        } else if (argument == "--version") {
            common.version = true;
        } else if (argument == "-q" || argument == "--quiet") {
            common.quiet = true;
        } else {
            std::string name = argument;
            Values values;
            if (const size_t equals = name.find('='); equals != std::string::npos) {
                values.push_back(name.substr(equals + 1));
                name.resize(equals);
            }
            // Every rule of a name takes the same number of values.
            const auto rule = std::find_if(Rules().begin(), Rules().end(),
                                           [&](const OptionRule& candidate) { return Named(candidate, name); });
            if (rule == Rules().end()) {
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
            given.push_back({std::move(name), std::move(values)});
        }
    }
    if (common.version) return true;
    if (operands.empty() && common.help) return true;

    Subcommand subcommand = Subcommand::kNone;
    size_t used = 0;
    if (!FindSubcommand(operands, subcommand, used, error)) return false;
    ParsedCommand& command = commandLine.command;
    command = OptionsFor(subcommand);
    if (common.help) return true;

    const std::string name = CommandName(subcommand);
    std::vector<const OptionRule*> stored;
    for (const Given& option : given) {
        const auto rule = std::find_if(Rules().begin(), Rules().end(), [&](const OptionRule& candidate) {
            return Named(candidate, option.name) && candidate.takes(command);
        });
        if (rule == Rules().end()) {
            error = option.name + " is no option of \"" + name + "\"";
            return false;
        }
        if (rule->once && std::find(stored.begin(), stored.end(), &*rule) != stored.end()) {
            error = option.name + " is given once to \"" + name + "\"";
            return false;
        }
        stored.push_back(&*rule);
        std::string why;
        if (!rule->store(command, option.values, why)) {
            error = option.name + ": " + why;
            return false;
        }
    }
    if (const auto* import = std::get_if<ElevationImportOptions>(&command); import && !CheckPlacement(*import, error)) {
        return false;
    }

    const Values rest(operands.begin() + static_cast<std::ptrdiff_t>(used), operands.end());
    const size_t wanted = subcommand == Subcommand::kInfo ? 1 : 2;
    if (rest.size() != wanted) {
        error = "\"" + name + "\" takes " + (wanted == 1 ? "one operand" : "two operands") + ", " +
                std::to_string(rest.size()) + " given (try \"landport " + name + " --help\")";
        return false;
    }
    StoreOperands(rest, command);
    return true;
}

}  // namespace kestrel::landport
