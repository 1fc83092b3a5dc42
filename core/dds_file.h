// DDS texture files: read whole, then decoded by formats/dds_image.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/dds_image.h"

namespace kestrel {

// Reads the regular file at path and decodes it; a pipe, a device or a folder
// is kUnreadable and nothing is read from it.  A file beyond
// kDdsMaxFileBytes is kTooLarge before its bytes are allocated.  fileBytes
// holds the file afterwards, so that a caller going through many textures
// reuses one buffer.
DdsResult ReadDdsFile(const std::string& path, BgraImage& image, std::vector<uint8_t>& fileBytes,
                      DdsHeaderTest test = DdsHeaderTest::kDecodable);
DdsResult ReadDdsFile(const std::string& path, BgraImage& image, DdsHeaderTest test = DdsHeaderTest::kDecodable);

}  // namespace kestrel
