#include "landport/class_table.h"

#include <algorithm>
#include <charconv>
#include <map>

#include "core/file_system.h"
#include "os/read_only_file.h"

namespace kestrel::landport {
namespace {

// Far above any table of classes; a larger file is no table.
constexpr int64_t kLargestTableBytes = int64_t{4} << 20;
constexpr int kColumnCount = 4;

bool IsSpace(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
    return text;
}

std::string Lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

// The comma-separated fields of one line, trimmed; a field in double quotes
// may hold commas, and "" inside it stands for one quote.
bool SplitFields(std::string_view line, std::vector<std::string>& fields, std::string& why) {
    fields.clear();
    size_t at = 0;
    while (true) {
        while (at < line.size() && IsSpace(line[at])) ++at;
        std::string field;
        if (at < line.size() && line[at] == '"') {
            ++at;
            bool closed = false;
            while (at < line.size()) {
                if (line[at] == '"') {
                    if (at + 1 < line.size() && line[at + 1] == '"') {
                        field += '"';
                        at += 2;
                        continue;
                    }
                    ++at;
                    closed = true;
                    break;
                }
                field += line[at++];
            }
            if (!closed) {
                why = "a quote in field " + std::to_string(fields.size() + 1) + " is not closed";
                return false;
            }
            while (at < line.size() && IsSpace(line[at])) ++at;
            if (at < line.size() && line[at] != ',') {
                why = "field " + std::to_string(fields.size() + 1) + " goes on after its closing quote";
                return false;
            }
        } else {
            const size_t end = std::min(line.find(',', at), line.size());
            field = std::string(Trim(line.substr(at, end - at)));
            at = end;
        }
        fields.push_back(std::move(field));
        if (at >= line.size()) return true;
        ++at;  // the comma
    }
}

// A whole number of at most 32 bits, optionally negative; nullopt for text
// that is not a number, and outOfRange for a number beyond 32 bits.
std::optional<int64_t> ParseWholeNumber(std::string_view text, bool& outOfRange) {
    outOfRange = false;
    const size_t digitsFrom = !text.empty() && text.front() == '-' ? 1 : 0;
    if (text.size() == digitsFrom) return std::nullopt;
    for (size_t i = digitsFrom; i < text.size(); ++i) {
        if (!IsDigit(text[i])) return std::nullopt;
    }
    int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < INT32_MIN || value > INT32_MAX) {
        outOfRange = true;
        return std::nullopt;
    }
    return value;
}

bool ParseTiles(std::string_view text, std::vector<int32_t>& tiles, std::string& why) {
    tiles.clear();
    const auto add = [&](int32_t tile) {
        if (std::find(tiles.begin(), tiles.end(), tile) != tiles.end()) {
            why = "tile " + std::to_string(tile) + " is listed twice";
            return false;
        }
        tiles.push_back(tile);
        return true;
    };
    size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && IsSpace(text[at])) ++at;
        if (at >= text.size()) break;
        size_t end = at;
        while (end < text.size() && !IsSpace(text[end])) ++end;
        const std::string_view word = text.substr(at, end - at);
        at = end;
        bool outOfRange = false;
        if (Lower(word.substr(0, 4)) == "set:") {
            const std::optional<int64_t> set = ParseWholeNumber(word.substr(4), outOfRange);
            if (!set || *set < 0 || *set > kLargestTextureSet) {
                why = "\"" + std::string(word) + "\" names no texture set (0.." + std::to_string(kLargestTextureSet) +
                      ")";
                return false;
            }
            for (int32_t k = 0; k < kTilesPerTextureSet; ++k) {
                if (!add(static_cast<int32_t>(*set) * kTilesPerTextureSet + k)) return false;
            }
            continue;
        }
        const std::optional<int64_t> tile = ParseWholeNumber(word, outOfRange);
        if (!tile && !outOfRange) {
            why = "\"" + std::string(word) + "\" is not a tile number (a number or set:N)";
            return false;
        }
        if (!tile || *tile < 0 || *tile > kLargestTileNumber) {
            why = "tile " + std::string(word) + " is out of range (0.." + std::to_string(kLargestTileNumber) + ")";
            return false;
        }
        if (!add(static_cast<int32_t>(*tile))) return false;
    }
    if (tiles.empty()) {
        why = "the class has no tiles";
        return false;
    }
    return true;
}

int HexDigit(char c) {
    if (IsDigit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool ParseColour(std::string_view text, uint32_t& colour, std::string& why) {
    colour = 0;
    bool good = text.size() == 7 && text[0] == '#';
    for (size_t i = 1; good && i < 7; ++i) {
        const int digit = HexDigit(text[i]);
        good = digit >= 0;
        colour = colour << 4 | static_cast<uint32_t>(std::max(digit, 0));
    }
    if (!good) why = "colour \"" + std::string(text) + "\" is not #RRGGBB";
    return good;
}

bool IsHeader(const std::vector<std::string>& fields) {
    if (fields.size() != kColumnCount) return false;
    const std::string colour = Lower(fields[3]);
    return Lower(fields[0]) == "code" && Lower(fields[1]) == "name" && Lower(fields[2]) == "tiles" &&
           (colour == "colour" || colour == "color");
}

// A field for the printer: in quotes when it would not read back as it is.
std::string Quoted(const std::string& field) {
    const bool plain = field.find_first_of(",\"") == std::string::npos && Trim(field) == field &&
                       (field.empty() || field.front() != '#');
    if (plain) return field;
    std::string out = "\"";
    for (char c : field) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

std::string TilesText(const std::vector<int32_t>& tiles) {
    std::string out;
    for (size_t i = 0; i < tiles.size();) {
        if (!out.empty()) out += ' ';
        const int32_t first = tiles[i];
        bool wholeSet = first % kTilesPerTextureSet == 0 && i + kTilesPerTextureSet <= tiles.size();
        for (int32_t k = 1; wholeSet && k < kTilesPerTextureSet; ++k)
            wholeSet = tiles[i + static_cast<size_t>(k)] == first + k;
        if (wholeSet) {
            out += "set:" + std::to_string(first / kTilesPerTextureSet);
            i += kTilesPerTextureSet;
        } else {
            out += std::to_string(first);
            ++i;
        }
    }
    return out;
}

}  // namespace

int ClassTable::IndexOfValue(int32_t value) const {
    for (size_t i = 0; i < classes.size(); ++i) {
        if (classes[i].value == value) return static_cast<int>(i);
    }
    return -1;
}

int ClassTable::IndexOfName(std::string_view code) const {
    for (size_t i = 0; i < classes.size(); ++i) {
        if (!classes[i].value && classes[i].code == code) return static_cast<int>(i);
    }
    return -1;
}

bool ParseClassTable(std::string_view text, ClassTable& table, std::string& why) {
    table = {};
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    bool headerSeen = false;
    std::map<std::string, int> firstLineOfCode;  // by value for numbers ("#10"), by name otherwise
    std::vector<std::string> fields;
    int lineNumber = 0;
    size_t at = 0;
    while (at < text.size()) {
        ++lineNumber;
        const size_t end = std::min(text.find('\n', at), text.size());
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (Trim(line).empty() || Trim(line).front() == '#') continue;
        const auto refuse = [&](const std::string& what) {
            why = "line " + std::to_string(lineNumber) + ": " + what;
            table = {};
            return false;
        };
        std::string fieldsWhy;
        if (!SplitFields(line, fields, fieldsWhy)) return refuse(fieldsWhy);
        if (!headerSeen) {
            if (!IsHeader(fields)) return refuse("the header is not \"code,name,tiles,colour\"");
            headerSeen = true;
            continue;
        }
        if (fields.size() < kColumnCount) {
            return refuse(std::to_string(fields.size()) + " fields where code,name,tiles,colour are 4");
        }
        if (fields.size() > kColumnCount) {
            return refuse(std::to_string(fields.size()) +
                          " fields where code,name,tiles,colour are 4 (a name with a comma goes in double quotes)");
        }
        LandClass row;
        row.code = fields[0];
        row.name = fields[1];
        if (row.code.empty()) return refuse("the code is empty");
        bool outOfRange = false;
        const std::optional<int64_t> value = ParseWholeNumber(row.code, outOfRange);
        if (outOfRange) return refuse("code " + row.code + " does not fit in 32 bits");
        if (value) {
            row.value = static_cast<int32_t>(*value);
        } else if (!IsLetter(row.code.front())) {
            return refuse("code \"" + row.code + "\" is neither a whole number nor a name starting with a letter");
        }
        if (row.name.empty()) return refuse("the name of code " + row.code + " is empty");
        std::string tilesWhy;
        if (!ParseTiles(fields[2], row.tiles, tilesWhy)) return refuse(tilesWhy);
        std::string colourWhy;
        if (!ParseColour(fields[3], row.colour, colourWhy)) return refuse(colourWhy);
        const std::string key = row.value ? "#" + std::to_string(*row.value) : row.code;
        const auto [first, inserted] = firstLineOfCode.emplace(key, lineNumber);
        if (!inserted) {
            return refuse("code " + row.code + " is listed twice (first on line " + std::to_string(first->second) +
                          ")");
        }
        table.classes.push_back(std::move(row));
    }
    if (!headerSeen) {
        why = "it is empty (a table starts with the line \"code,name,tiles,colour\")";
        return false;
    }
    if (table.classes.empty()) {
        why = "it has no classes after its header";
        return false;
    }
    return true;
}

bool ReadClassTable(const std::string& path, ClassTable& table, std::string& why) {
    std::vector<uint8_t> bytes;
    int error = 0;
    if (!ReadWholeFile(ResolvePath(path), bytes, kLargestTableBytes, &error)) {
        why = path + ": " + FileErrorText(error);
        return false;
    }
    std::string parseWhy;
    if (!ParseClassTable(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), table,
                         parseWhy)) {
        why = path + ": " + parseWhy;
        return false;
    }
    return true;
}

std::string ColourText(uint32_t colour) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text = "#";
    for (int shift = 20; shift >= 0; shift -= 4) text += kHex[(colour >> shift) & 0xF];
    return text;
}

std::string FormatClassTable(const ClassTable& table) {
    std::string out = "code,name,tiles,colour\n";
    for (const LandClass& row : table.classes) {
        out += Quoted(row.code) + "," + Quoted(row.name) + "," + TilesText(row.tiles) + "," + ColourText(row.colour) +
               "\n";
    }
    return out;
}

const ClassTable& DefaultElevationTable() {
    // The sample textures hold set 0 (tiles 0..15, the sample theaters'
    // own: 0 sea, 1..6 lowland, 7..12 hills, 13..15 mountains), set 1 (tiles
    // 16..25) and set 2 (16 numbered tiles, 32..47).
    static const ClassTable table = [] {
        const auto range = [](int32_t first, int32_t last) {
            std::vector<int32_t> tiles;
            for (int32_t t = first; t <= last; ++t) tiles.push_back(t);
            return tiles;
        };
        ClassTable made;
        made.classes = {
            {"sea", std::nullopt, "Sea", {0}, 0x1F4E79},
            {"shore", std::nullopt, "Shore", range(16, 19), 0xC8B88A},
            {"low", std::nullopt, "Lowland", range(1, 6), 0x5E8C3A},
            {"hills", std::nullopt, "Hills", range(7, 12), 0x7A8F4A},
            {"mountains", std::nullopt, "Mountains", range(13, 15), 0x8C7B5E},
            {"rock", std::nullopt, "Rock", range(20, 25), 0x7F7A75},
            {"snow", std::nullopt, "Snow", range(32, 47), 0xF2F4F7},
        };
        return made;
    }();
    return table;
}

}  // namespace kestrel::landport
