/*
 * Writes a small but complete installation to disk, and a Wine prefix that points to it.
 * GenerateSampleInstallation goes from the theater list to the definition file to the terrain,
 * stopping at the first failure and leaving what was already written. WriteSampleWinePrefix is a
 * separate step that links a drive letter to the installation's parent folder and names the
 * installation in the registry text. Text files go through WriteText, which creates parent folders
 * as needed.
 */
#include "tools/installation_generator.h"

#include <cctype>
#include <filesystem>
#include <fstream>

#include "core/file_system.h"
#include "core/theater_files.h"

namespace kestrel {
namespace {

// Definition paths may use backslashes, which are ordinary name characters outside Windows and
// would not separate folders there.
std::string ToSlashes(std::string path) {
    for (char& c : path) {
        if (c == '\\') c = '/';
    }
    return path;
}

bool WriteText(const std::string& path, const std::string& text) {
    std::error_code error;
    const std::filesystem::path target(path);
    if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), error);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // Closed before the check, so that a failure to flush the last bytes is noticed too.
    out.close();
    return !error && out.good();
}

}  // namespace

std::string QuoteRegistryString(const std::string& text) {
    std::string quoted = "\"";
    // Backslash and quote each get a backslash in front: K:\Sim becomes "K:\\Sim", with the outer
    // quotes added.
    for (const char c : text) {
        if (c == '\\' || c == '"') quoted.push_back('\\');
        quoted.push_back(c);
    }
    return quoted + "\"";
}

bool WriteTheaterListFile(const std::string& path, const std::vector<std::string>& lines) {
    std::string text = "# Theaters of this installation\n";
    for (const std::string& line : lines) text += line + "\n";
    return WriteText(path, text);
}

bool WriteTheaterDefinitionFile(const std::string& path, const std::vector<std::pair<std::string, std::string>>& values) {
    std::string text = "; Theater definition\n";
    for (const auto& [key, value] : values) text += key + " " + value + "\n";
    return WriteText(path, text);
}

std::string SampleInstallationTerrainFolder(const std::string& baseDir, const SampleInstallationOptions& options) {
    return TerrainFolderOf(JoinPath(baseDir, ToSlashes(options.terrainDirValue)));
}

int GenerateSampleInstallation(const std::string& baseDir, const SampleInstallationOptions& options) {
    if (!WriteTheaterListFile(JoinPath(baseDir, "theater.lst"), {options.definitionPath})) return 1;
    const std::vector<std::pair<std::string, std::string>> values = {
        {"name", options.theaterName},
        {"desc", "Sample theater of " + std::to_string(options.theater.segments) + " segments"},
        {"terraindir", options.terrainDirValue},
        {"campaigndir", options.terrainDirValue + "/campaign"},
        {"bitmap", options.terrainDirValue + "/theater.bmp"},
        {"mintacan", "70"},
    };
    // Only the path on disk is turned to slashes; the list and the definition keep the option's
    // own spelling.
    if (!WriteTheaterDefinitionFile(JoinPath(baseDir, ToSlashes(options.definitionPath)), values)) return 1;
    const std::string terrain = SampleInstallationTerrainFolder(baseDir, options);
    std::error_code error;
    std::filesystem::create_directories(terrain, error);
    if (error) return 1;
    return GenerateSampleTheater(terrain, options.theater);
}

int WriteSampleWinePrefix(const std::string& prefix, const std::string& baseDir, const std::string& currentTheater,
                          char drive, bool wow64View) {
    std::error_code error;
    // With a trailing separator, filename() would be empty and parent_path() the folder itself,
    // which would spoil both the link and baseDir below.
    const std::filesystem::path base = std::filesystem::absolute(RemoveTrailingSeparator(baseDir), error);
    if (error) return 1;
    const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(drive)));
    const std::filesystem::path devices = std::filesystem::path(prefix) / "dosdevices";
    std::filesystem::create_directories(devices, error);
    if (error) return 1;
    const std::filesystem::path link = devices / (std::string(1, letter) + ":");
    // An old link would make the new one fail. The outcome is not checked, as the next call sets
    // error again.
    std::filesystem::remove(link, error);
    std::filesystem::create_directory_symlink(base.parent_path(), link, error);
    if (error) return 1;

    // Registry key headers double their backslashes, so each separator is four in the source and
    // two in the file.
    const std::string key = wow64View ? "Software\\\\Wow6432Node\\\\Aerovane\\\\Kestrel\\\\4.0"
                                      : "Software\\\\Aerovane\\\\Kestrel\\\\4.0";
    // The drive stands for the parent folder, so /tmp/Sim on drive k becomes K:\Sim. The link name
    // is lower case, the registry value upper case.
    const std::string windowsBase =
        std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(letter)))) + ":\\" +
        base.filename().string();
    std::string text = "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n#arch=win64\n\n";
    text += "[Software\\\\Classes\\\\.txt] 1700000000\n#time=1da0000000000000\n@=\"txtfile\"\n\n";
    text += "[" + key + "] 1700000000\n#time=1da0000000000000\n";
    text += "\"baseDir\"=" + QuoteRegistryString(windowsBase) + "\n";
    text += "\"curTheater\"=" + QuoteRegistryString(currentTheater) + "\n";
    text += "\"Version\"=dword:00000004\n\n";
    return WriteText((std::filesystem::path(prefix) / "system.reg").string(), text) ? 0 : 1;
}

}  // namespace kestrel
