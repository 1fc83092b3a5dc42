// Generates a sample simulator installation for tests and the demo: an
// installation folder holding theater.lst, a theater definition file and the
// theater's terrain folder with a generated sample theater, and a Wine-style
// prefix whose registry names that installation.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tools/theater_generator.h"

namespace kestrel {

struct SampleInstallationOptions {
    std::string theaterName = "Alpine";
    // As written in theater.lst, relative to the installation folder.
    std::string definitionPath = "terrdata/alpine.tdf";
    // The definition file's terraindir value; the terrain files go into its
    // "terrain" subfolder.
    std::string terrainDirValue = "terrdata/alpine";
    SampleTheaterOptions theater;
};

// Writes theater.lst naming options.definitionPath, the definition file and
// the sample theater into baseDir (created when missing).  Returns 0, or
// non-zero when something cannot be written.
int GenerateSampleInstallation(const std::string& baseDir, const SampleInstallationOptions& options);

// The terrain folder GenerateSampleInstallation fills.
std::string SampleInstallationTerrainFolder(const std::string& baseDir, const SampleInstallationOptions& options);

// Writes a theater.lst holding the given lines.
bool WriteTheaterListFile(const std::string& path, const std::vector<std::string>& lines);

// Writes a definition file: a comment line, then "key value" per pair.
bool WriteTheaterDefinitionFile(const std::string& path, const std::vector<std::pair<std::string, std::string>>& values);

// Writes a Wine-style prefix at prefix: dosdevices/<drive>: links to the
// folder that holds baseDir, and system.reg sets "baseDir" to
// "<DRIVE>:\<name of baseDir>" and "curTheater" to currentTheater under
// HKEY_LOCAL_MACHINE\Software\Aerovane\Kestrel\4.0 (under Wow6432Node when
// wow64View).  Returns 0, or non-zero when something cannot be written.
int WriteSampleWinePrefix(const std::string& prefix, const std::string& baseDir, const std::string& currentTheater,
                          char drive = 'k', bool wow64View = false);

// A string as Wine's registry files quote it.
std::string QuoteRegistryString(const std::string& text);

}  // namespace kestrel
