/*
 * Searches the text of a Wine registry file for keys and string values, and maps Windows paths
 * into a prefix. Both lookups run on ForEachLineOfKey, which walks the text from the top on each
 * call and passes on the lines under matching section headers. Names and values are unescaped by
 * ReadEscaped before they are compared or returned, with numeric escapes turned into UTF-8.
 * MapWindowsPath works on strings alone and does not look at the disk.
 */
#include "landtweak/wine_registry.h"

#include <cctype>
#include <string_view>

#include "core/file_system.h"

namespace kestrel::landtweak {
namespace {

bool SameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    }
    return true;
}

// Callers pass at most four hex or three octal digits, so code stays within 0xffff and three bytes
// are enough. 0xeb becomes 0xc3 0xab.
void AppendUtf8(std::string& out, unsigned code) {
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xc0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3f)));
    } else {
        out.push_back(static_cast<char>(0xe0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3f)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3f)));
    }
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads Wine's escaped text from line[at] up to the unescaped terminator.
// On success at is just past the terminator.
std::optional<std::string> ReadEscaped(std::string_view line, size_t& at, char terminator) {
    std::string out;
    while (at < line.size()) {
        const char c = line[at++];
        // An escaped terminator does not end the text, because the code below consumes it together
        // with its backslash.
        if (c == terminator) return out;
        if (c != '\\') {
            out.push_back(c);
            continue;
        }
        if (at >= line.size()) return std::nullopt;
        const char e = line[at++];
        switch (e) {
            case 'a': out.push_back('\a'); break;
            case 'b': out.push_back('\b'); break;
            case 'e': out.push_back('\x1b'); break;
            case 'f': out.push_back('\f'); break;
            case 'n': out.push_back('\n'); break;
            case 'r': out.push_back('\r'); break;
            case 't': out.push_back('\t'); break;
            case 'v': out.push_back('\v'); break;
            case 'x': {
                unsigned code = 0;
                int digits = 0;
                // Takes up to four digits and stops at the first other character, so "\x41g" gives
                // "A" and then "g".
                while (digits < 4 && at < line.size() && HexDigit(line[at]) >= 0) {
                    code = code * 16 + static_cast<unsigned>(HexDigit(line[at++]));
                    ++digits;
                }
                if (digits == 0) return std::nullopt;
                AppendUtf8(out, code);
                break;
            }
            default:
                if (e >= '0' && e <= '7') {
                    unsigned code = static_cast<unsigned>(e - '0');
                    // The first digit is already in code, so at most two more follow: "\101" gives
                    // 65, "A".
                    for (int digits = 1; digits < 3 && at < line.size() && line[at] >= '0' && line[at] <= '7'; ++digits) {
                        code = code * 8 + static_cast<unsigned>(line[at++] - '0');
                    }
                    AppendUtf8(out, code);
                } else {
                    out.push_back(e);  // \\, \", \] and the like stand for themselves
                }
        }
    }
    // Text without its terminator counts as unreadable, not as a shorter value.
    return std::nullopt;
}

// The key named by a section line "[Key\\Path] timestamp", unescaped.
std::optional<std::string> SectionKey(std::string_view line) {
    if (line.empty() || line[0] != '[') return std::nullopt;
    size_t at = 1;
    // Text after the bracket, such as the timestamp, is not looked at.
    return ReadEscaped(line, at, ']');
}

// Calls use(line) for every line of the section of keyPath; stops when use
// returns true.  Returns whether the section exists.
template <class Use>
bool ForEachLineOfKey(const std::string& text, const std::string& keyPath, Use use) {
    bool inKey = false;
    bool found = false;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string_view line(text.data() + at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!line.empty() && line[0] == '[') {
            const std::optional<std::string> key = SectionKey(line);
            // A header that cannot be read also ends the current section, so the lines below it
            // are not credited to the key before it. Subkeys have longer paths and do not match.
            inKey = key && SameIgnoringCase(*key, keyPath);
            found = found || inKey;
            continue;
        }
        if (inKey && use(line)) return true;
    }
    return found;
}

}  // namespace

bool HasRegistryKey(const std::string& registryText, const std::string& keyPath) {
    // The callback never stops the walk, so the result is whether a matching header was seen.
    return ForEachLineOfKey(registryText, keyPath, [](std::string_view) { return false; });
}

std::optional<std::string> FindRegistryString(const std::string& registryText, const std::string& keyPath,
                                              const std::string& valueName) {
    std::optional<std::string> result;
    ForEachLineOfKey(registryText, keyPath, [&](std::string_view line) {
        size_t at = 0;
        std::optional<std::string> name;
        if (line.substr(0, 2) == "@=") {
            name = std::string();
            // Leaves at on the equals sign, just where ReadEscaped leaves it after a quoted name.
            at = 1;
        } else if (!line.empty() && line[0] == '"') {
            at = 1;
            name = ReadEscaped(line, at, '"');
        }
        if (!name || !SameIgnoringCase(*name, valueName)) return false;
        if (at >= line.size() || line[at] != '=') return true;  // malformed: the value is unusable
        ++at;
        constexpr std::string_view kExpandString = "str(2):";
        // Wine writes expandable strings as str(2):"..."; the prefix is skipped, and variables in
        // the text stay as they are.
        if (line.substr(at, kExpandString.size()) == kExpandString) at += kExpandString.size();
        if (at >= line.size() || line[at] != '"') return true;  // not a string value
        ++at;
        // An unterminated value gives nothing, and the search ends here all the same.
        result = ReadEscaped(line, at, '"');
        return true;
    });
    return result;
}

std::optional<std::string> MapWindowsPath(const std::string& prefix, const std::string& windowsPath) {
    // Only paths with a drive letter can be mapped; a network path such as \\server\share gives
    // nothing.
    if (windowsPath.size() < 2 || !std::isalpha(static_cast<unsigned char>(windowsPath[0])) || windowsPath[1] != ':') {
        return std::nullopt;
    }
    // Wine keeps a link per drive in dosdevices, named with the small letter and a colon. With the
    // prefix "/w", "C:\Games\Kestrel" becomes "/w/dosdevices/c:/Games/Kestrel".
    std::string drive = "dosdevices/";
    drive.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(windowsPath[0]))));
    drive.push_back(':');
    std::string rest = windowsPath.substr(2);
    for (char& c : rest) {
        if (c == '\\') c = '/';
    }
    // A prefix is a POSIX folder whichever build reads it.
    std::string path = prefix;
    if (!path.empty() && path.back() != '/') path.push_back('/');
    path += drive;
    if (!rest.empty() && rest[0] != '/') path.push_back('/');
    return path + rest;
}

}  // namespace kestrel::landtweak
