// libFuzzer target: any bytes as a Wine system.reg, read for the
// simulator's key and its "baseDir" and "curTheater" values, and for a key
// path of the input's own.  Input: the registry text, then optionally a zero
// byte and the key path (the bytes after the last zero byte).
//
// Besides never failing, a value found implies its key, a Windows path maps
// into the prefix's dosdevices, and a key and value written with Wine's
// escapes in front of the fuzzed text read back as written.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "fuzz/fuzz_support.h"
#include "landtweak/wine_registry.h"
#include "tools/installation_generator.h"

using namespace kestrel;
using namespace kestrel::landtweak;

namespace {

const std::string kKey = "Software\\Aerovane\\Kestrel\\4.0";
const std::string kPrefix = "/prefix";

void WriteSeeds(fuzz::Seeds& seeds) {
    const struct {
        const char* name;
        bool wow64;
        const char* key;
    } prefixes[] = {{"prefix", false, "Software\\Aerovane\\Kestrel\\4.0"},
                    {"prefix_wow64", true, "Software\\Wow6432Node\\Aerovane\\Kestrel\\4.0"}};
    for (const auto& prefix : prefixes) {
        const std::string folder = seeds.WorkFolder() + "/" + prefix.name;
        if (WriteSampleWinePrefix(folder, folder + "/Kestrel", "Alpine \"Valley\"", 'k', prefix.wow64) != 0) continue;
        const std::vector<uint8_t> registry = fuzz::ReadFile(folder + "/system.reg");
        seeds.Add(prefix.name, std::string(registry.begin(), registry.end()) + '\0' + prefix.key);
    }
    seeds.Add("escapes",
              "WINE REGISTRY Version 2\r\n[Software\\\\Aerovane\\\\Kestrel\\\\4.0] 1700000000\r\n"
              "@=\"default\"\r\n\"BaseDir\"=str(2):\"C:\\\\Games\\\\Caf\\xe9 \\101\\t\\\"x\\\"\"\r\n"
              "\"curTheater\"=\"Korea\"\r\n\"Version\"=dword:00000004\r\n\"Broken\"\r\n");
    seeds.Dictionary({"[Software\\\\Aerovane\\\\Kestrel\\\\4.0]", "\"baseDir\"=", "\"curTheater\"=", "str(2):", "@=",
                      "\\\\", "\\x", "\\\"", "\r\n", "C:\\\\"});
}

// Wine's escapes for a key path: backslash, "]" and line ends escaped, every
// other byte as it is.
std::string EscapeKey(const std::string& key) {
    std::string out;
    for (const char c : key) {
        if (c == '\\' || c == ']') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else {
            out += c;
        }
    }
    return out;
}

// A value in octal escapes, three digits each, which read back as the
// code point of the byte: its UTF-8 form from 0x80 on.
std::string EscapeValue(const std::string& value, std::string& expected) {
    std::string out;
    expected.clear();
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        out += '\\';
        out += static_cast<char>('0' + (byte >> 6));
        out += static_cast<char>('0' + ((byte >> 3) & 7));
        out += static_cast<char>('0' + (byte & 7));
        if (byte < 0x80) {
            expected += c;
        } else {
            expected += static_cast<char>(0xc0 | (byte >> 6));
            expected += static_cast<char>(0x80 | (byte & 0x3f));
        }
    }
    return out;
}

void CheckMapping(const std::string& windowsPath) {
    const std::optional<std::string> mapped = MapWindowsPath(kPrefix, windowsPath);
    const bool drive = windowsPath.size() >= 2 && std::isalpha(static_cast<unsigned char>(windowsPath[0])) &&
                       windowsPath[1] == ':';
    KESTREL_FUZZ_CHECK(mapped.has_value() == drive);
    if (!mapped) return;
    const std::string start = kPrefix + "/dosdevices/" +
                              static_cast<char>(std::tolower(static_cast<unsigned char>(windowsPath[0]))) + ":";
    KESTREL_FUZZ_CHECK(mapped->compare(0, start.size(), start) == 0);
    KESTREL_FUZZ_CHECK(mapped->find('\\') == std::string::npos);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::WriteSeedsIfAsked(WriteSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t zero = input.rfind('\0');
    const std::string registry = zero == std::string::npos ? input : input.substr(0, zero);
    const std::string keyPath = zero == std::string::npos ? kKey : input.substr(zero + 1);

    for (const std::string& key : {kKey, keyPath}) {
        const bool hasKey = HasRegistryKey(registry, key);
        for (const char* name : {"baseDir", "curTheater", ""}) {
            const std::optional<std::string> value = FindRegistryString(registry, key, name);
            if (!value) continue;
            KESTREL_FUZZ_CHECK(hasKey);
            CheckMapping(*value);
        }
    }
    CheckMapping(keyPath);

    // A key and value of our own in front of the fuzzed text read back as
    // written: the first value of that name in the key wins.
    if (!keyPath.empty()) {
        std::string expected;
        const std::string text = "[" + EscapeKey(keyPath) + "] 1\n\"curTheater\"=\"" + EscapeValue(keyPath, expected) +
                                 "\"\n" + registry;
        KESTREL_FUZZ_CHECK(HasRegistryKey(text, keyPath));
        KESTREL_FUZZ_CHECK(FindRegistryString(text, keyPath, "CURTHEATER") == expected);
    }
    return 0;
}
