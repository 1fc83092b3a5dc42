/*
 * Reads a DDS file whole into the caller's or a temporary buffer, then decodes it, mapping read
 * errors to DdsResult values.
 */
#include "core/dds_file.h"

#include "os/read_only_file.h"

namespace kestrel {

DdsResult ReadDdsFile(const std::string& path, BgraImage& image, std::vector<uint8_t>& fileBytes,
                      DdsHeaderTest test) {
    // Zeroed before reading, so that a failed read cannot leave an earlier texture's dimensions in
    // a reused image.
    image.width = 0;
    image.height = 0;
    int error = 0;
    if (!ReadWholeFile(path, fileBytes, kDdsMaxFileBytes, &error)) {
        image.pixels.clear();
        if (error == kFileNoMemory) return DdsResult::kNoMemory;
        if (error == kFileTooLarge) return DdsResult::kTooLarge;
        return DdsResult::kUnreadable;
    }
    return DecodeDds(fileBytes, image, test);
}

DdsResult ReadDdsFile(const std::string& path, BgraImage& image, DdsHeaderTest test) {
    std::vector<uint8_t> fileBytes;
    return ReadDdsFile(path, image, fileBytes, test);
}

}  // namespace kestrel
