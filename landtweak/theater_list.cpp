/*
 * Turns the theater list and its definition files into records that can be looked up by name. Text
 * takes one path: it is read whole, its CRLF ends become LF, and ForEachLine hands on the useful
 * lines, which are either kept as paths or split into key and value for a TheaterRecord.
 * ReadTheaterList drives this for the list and then for the files it names, appending to the
 * caller's table. Nothing but the table carries results from one call to the next.
 */
#include "landtweak/theater_list.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>
#include <vector>

#include "core/file_system.h"
#include "os/read_only_file.h"

namespace kestrel::landtweak {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The text as a text stream would give it: CRLF read as LF.
std::string AsStreamText(const std::string& fileText) {
    std::string text;
    text.reserve(fileText.size());
    for (size_t i = 0; i < fileText.size(); ++i) {
        // Only a carriage return directly before a line feed is dropped: "a\r\nb\rc" becomes
        // "a\nb\rc".
        if (fileText[i] == '\r' && i + 1 < fileText.size() && fileText[i + 1] == '\n') continue;
        text.push_back(fileText[i]);
    }
    return text;
}

// The bytes of the file; nothing when it cannot be opened.
std::optional<std::string> ReadTextFile(const std::string& path) {
    // Far beyond any real list or definition file.
    constexpr int64_t kLargestTextFile = int64_t{16} << 20;
    std::vector<uint8_t> raw;
    if (!ReadWholeFile(ResolvePath(path), raw, kLargestTextFile)) return std::nullopt;
    return std::string(raw.begin(), raw.end());
}

// Calls use(line) for every line worth reading: pieces of at most
// kLinePieceLength characters up to and including a line feed, skipping
// those that start with a line feed, carriage return, "#" or ";", and cut at
// their line feed.
template <class Use>
void ForEachLine(const std::string& text, Use use) {
    size_t at = 0;
    while (at < text.size()) {
        // A line of 2000 characters and its line feed comes as pieces of 1023 and 978, and each
        // piece goes through the tests below as if it were a line of its own.
        const size_t feed = text.find('\n', at);
        const size_t lineEnd = feed == std::string::npos ? text.size() : feed + 1;
        const size_t pieceEnd = std::min(lineEnd, at + kLinePieceLength);
        std::string piece = text.substr(at, pieceEnd - at);
        at = pieceEnd;
        // At least one character lies between at and pieceEnd, so piece is not empty. Only column
        // one marks a comment; " # x" is passed on.
        const char first = piece[0];
        if (first == '\n' || first == '\r' || first == '#' || first == ';') continue;
        if (const size_t cut = piece.find('\n'); cut != std::string::npos) piece.resize(cut);
        use(piece);
    }
}

std::string RecordText(const std::string& value, bool isPath) {
    std::string text = value.substr(0, kRecordTextLength);
    if (isPath) std::replace(text.begin(), text.end(), '/', '\\');
    return text;
}

// As atoi reads it, clamped to 32 bits instead of overflowing.
int32_t ReadInteger(const std::string& text) {
    // "12abc" gives 12, and text without leading digits gives 0.
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int64_t number = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
        // The cap is one above INT32_MAX so that -2147483648 can still be formed, and it keeps the
        // next multiplication far inside 64 bits. "9999999999" ends as 2147483647.
        number = std::min<int64_t>(number * 10 + (text[i++] - '0'), int64_t{INT32_MAX} + 1);
    }
    if (negative) number = -number;
    return static_cast<int32_t>(std::clamp<int64_t>(number, INT32_MIN, INT32_MAX));
}

// Keys must match exactly, including case. A key that occurs twice keeps its last value, and an
// empty value overwrites too.
void StoreValue(TheaterRecord& record, const std::string& key, const std::string& value) {
    struct PathKey {
        const char* key;
        std::string TheaterRecord::*field;
    };
    static const PathKey kPathKeys[] = {
        {"bitmap", &TheaterRecord::bitmap},         {"campaigndir", &TheaterRecord::campaigndir},
        {"terraindir", &TheaterRecord::terraindir}, {"artdir", &TheaterRecord::artdir},
        {"moviedir", &TheaterRecord::moviedir},     {"uisounddir", &TheaterRecord::uisounddir},
        {"objectdir", &TheaterRecord::objectdir},   {"misctexdir", &TheaterRecord::misctexdir},
        {"3ddatadir", &TheaterRecord::threeDDataDir}, {"sounddir", &TheaterRecord::sounddir},
    };
    if (key == "name") {
        record.name = RecordText(value, false);
    } else if (key == "desc") {
        record.desc = RecordText(value, false);
    } else if (key == "mintacan") {
        record.mintacan = ReadInteger(value);
    } else {
        for (const PathKey& pathKey : kPathKeys) {
            if (key == pathKey.key) record.*pathKey.field = RecordText(value, true);
        }
    }
}

}  // namespace

void TrimBlanks(std::string& text) {
    const auto first = std::find_if_not(text.begin(), text.end(), IsBlank);
    const auto last = std::find_if_not(text.rbegin(), text.rend(), IsBlank).base();
    // For text of blanks alone, first reaches the end and last the beginning, so the comparison
    // fails and the result is empty.
    text = first < last ? std::string(first, last) : std::string();
}

std::string ToNativeSeparators(std::string path) {
    std::replace(path.begin(), path.end(), '\\', platform::kPreferredSeparator);
    return path;
}

TheaterRecord ParseTheaterDefinition(const std::string& fileText) {
    TheaterRecord record;
    ForEachLine(AsStreamText(fileText), [&record](const std::string& line) {
        size_t keyStart = 0;
        while (keyStart < line.size() && IsBlank(line[keyStart])) ++keyStart;
        size_t keyEnd = keyStart;
        while (keyEnd < line.size() && !IsBlank(line[keyEnd])) ++keyEnd;
        std::string key = line.substr(keyStart, keyEnd - keyStart);
        // Only the one blank after the key is dropped here, and TrimBlanks takes the others: "name
        // Korea North" gives "name" and "Korea North". A key that ends the line gets an empty
        // value.
        std::string value = keyEnd < line.size() ? line.substr(keyEnd + 1) : std::string();
        TrimBlanks(key);
        TrimBlanks(value);
        if (!key.empty()) StoreValue(record, key, value);  // a line of blanks holds no key
    });
    return record;
}

std::vector<std::string> ParseTheaterList(const std::string& fileText) {
    std::vector<std::string> paths;
    ForEachLine(AsStreamText(fileText), [&paths](const std::string& line) { paths.push_back(line); });
    return paths;
}

bool ReadTheaterDefinition(const std::string& folder, const std::string& relativePath, TheaterTable& table) {
    std::string relative = relativePath;
    std::replace(relative.begin(), relative.end(), '/', '\\');
    const std::optional<std::string> text = ReadTextFile(JoinPath(folder, ToNativeSeparators(relative)));
    if (!text) return false;
    table.push_back(ParseTheaterDefinition(*text));
    return true;
}

bool ReadTheaterList(const std::string& installFolder, TheaterTable& table) {
    const std::optional<std::string> text = ReadTextFile(JoinPath(installFolder, "theater.lst"));
    if (!text) return false;
    // A definition that cannot be opened adds no record, so positions in the table need not match
    // lines of the list.
    for (const std::string& path : ParseTheaterList(*text)) ReadTheaterDefinition(installFolder, path, table);
    return true;
}

std::optional<TheaterRecord> FindTheaterByName(const TheaterTable& table, const std::string& name) {
    const auto same = [&name](const TheaterRecord& record) {
        // The sizes must be compared first: std::equal takes its length from name alone and would
        // run past the end of a shorter record name.
        return record.name.size() == name.size() &&
               std::equal(name.begin(), name.end(), record.name.begin(), [](char a, char b) {
                   return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
               });
    };
    const auto found = std::find_if(table.begin(), table.end(), same);
    if (found == table.end()) return std::nullopt;
    // A copy, so it stays valid when the table changes.
    return *found;
}

}  // namespace kestrel::landtweak
