// Raw grid files (formats/raw_grid.h) read whole into level memory.
//
// Accepts a file of any size unless its reader's limits say otherwise.
// Refuses (a result code, never zeros) a file that is not a regular file,
// that cannot be read whole, or whose grid cannot be allocated.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "formats/raw_grid.h"
#include "os/level_buffer.h"

namespace kestrel {

struct ElevationGrid {
    LevelArray<int16_t> values;  // width x width, row 0 first
    int32_t width = 0;
};

struct TileOffsetGrid {
    LevelArray<int32_t> values;  // width x width, row 0 first
    int32_t width = 0;
};

// What a raw grid file may be for its reader.  A file outside them is
// refused before any memory is claimed for its values.
struct RawGridLimits {
    int32_t minWidth = 0;
    int32_t maxWidth = INT32_MAX;
    int32_t widthStep = 1;     // the width must be a multiple of it
    bool exactSize = false;    // nothing may follow the square
};

enum class RawGridStatus {
    kRead,
    kCannotOpen,     // missing, unreadable, or no regular file
    kWidthRefused,   // outside the limits
    kNoMemory,       // the values could not be allocated
    kReadFailed,     // the file ended early or a read failed
};

struct RawGridRead {
    RawGridStatus status = RawGridStatus::kCannotOpen;
    int64_t size = -1;   // the file's size once it is open
    int32_t width = 0;   // the width its size gives, also when refused
    int error = 0;       // why it could not be opened or read (FileErrorText)
};

// Reads the raw grid at path (exactly as spelt): open, size, width, the
// limits, allocation, then the values from the start of the file.
// beforeReading, when given, is called with the width once the values are
// allocated and before the first byte is read (where the tools say what they
// read).  values hold width x width values after kRead and are empty after
// any other result.
RawGridRead ReadRawGridFile(const std::string& path, const RawGridLimits& limits, LevelArray<int16_t>& values,
                            const std::function<void(int32_t width)>& beforeReading = nullptr);
RawGridRead ReadRawGridFile(const std::string& path, const RawGridLimits& limits, LevelArray<int32_t>& values,
                            const std::function<void(int32_t width)>& beforeReading = nullptr);

}  // namespace kestrel
