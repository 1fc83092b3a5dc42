// The simulator's list of theaters (theater.lst) and its theater definition
// files (.tdf).  Accepts text files with LF or CRLF line ends; comment lines
// ("#", ";") and empty lines are skipped, unknown keys ignored, values cut at
// 255 characters.  Relative paths use "/" or "\" and match without case.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kestrel::landtweak {

// The longest text a record field holds.
inline constexpr size_t kRecordTextLength = 255;
// Lines are read in pieces of at most this many characters.
inline constexpr size_t kLinePieceLength = 1023;

// The values of one definition file.  Path values keep the simulator's
// backslashes.
struct TheaterRecord {
    std::string name;
    std::string desc;
    std::string terraindir;
    std::string campaigndir;
    std::string bitmap;
    std::string artdir;
    std::string uisounddir;
    std::string moviedir;
    std::string objectdir;
    std::string threeDDataDir;  // key "3ddatadir"
    std::string misctexdir;
    int32_t mintacan = 0;
    std::string sounddir;

    bool operator==(const TheaterRecord&) const = default;
};

// The records in the order of theater.lst.
using TheaterTable = std::vector<TheaterRecord>;

// The record that the text of a definition file gives (the whole file as
// read, LF or CRLF line ends).
TheaterRecord ParseTheaterDefinition(const std::string& fileText);

// The lines of theater.lst text that name definition files, in order, as
// written (relative paths with "/" or "\").
std::vector<std::string> ParseTheaterList(const std::string& fileText);

// Reads "theater.lst" in installFolder and appends the record of every
// definition file it names that can be opened.  False when the list itself
// cannot be opened.
bool ReadTheaterList(const std::string& installFolder, TheaterTable& table);

// Reads the definition file at relativePath under folder and appends its
// record (also when it holds no known key).  False, appending nothing, when
// the file cannot be opened.
bool ReadTheaterDefinition(const std::string& folder, const std::string& relativePath, TheaterTable& table);

// The first record whose name equals name, letters compared without case.
std::optional<TheaterRecord> FindTheaterByName(const TheaterTable& table, const std::string& name);

// Removes blanks and tabs at both ends.
void TrimBlanks(std::string& text);

// "a\b/c" as a path of this system ("a/b/c").
std::string ToNativeSeparators(std::string path);

}  // namespace kestrel::landtweak
