// File checks shared by the console tools: existence, size and reading a
// range of a file found by the simulator's name rule.  It includes the path
// helpers (core/paths.h) and the replacing writer
// (core/replacing_file_writer.h) for the files that still reach them here.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "core/paths.h"
#include "core/replacing_file_writer.h"
#include "core/run_context.h"

namespace kestrel {

// True when the path names a regular file (after following links) that can
// be opened for reading.  Never creates it, never waits on a pipe.
bool FileExists(const std::string& path);

// True when the path (matched without regard to case) names anything at all,
// readable or not.
bool NameExists(const std::string& path);

// The file's size in bytes, or -1 when it is not a regular file that can be
// opened for reading.
int64_t GetFileSize(const std::string& path);

// Reads exactly bytes.size() bytes of the regular file, from offset.
// Returns false when the file cannot be opened or is shorter.
bool ReadFileRange(const std::string& path, uint64_t offset, std::span<uint8_t> bytes);

}  // namespace kestrel
