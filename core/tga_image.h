// Indexed TARGA images: accepts only uncompressed colour-mapped images with a
// 256-entry 24-bit colour map, 8-bit pixels and a square picture of at most
// 32767 pixels a side, holding every byte their header announces; refuses
// every other kind with a result code (TgaLoadMessage gives its message).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/run_context.h"

namespace kestrel {

// The 18-byte file header.  Multi-byte fields are little-endian on disk.
struct TgaHeader {
    uint8_t idLength = 0;
    uint8_t colorMapType = 1;
    uint8_t imageType = 1;
    uint16_t colorMapFirstEntry = 0;
    uint16_t colorMapLength = 256;
    uint8_t colorMapEntrySize = 24;
    uint16_t xOrigin = 0;
    uint16_t yOrigin = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    uint8_t pixelDepth = 8;
    uint8_t imageDescriptor = 0;

    bool operator==(const TgaHeader&) const = default;
};

inline constexpr size_t kTgaHeaderBytes = 18;
inline constexpr size_t kTgaColorMapEntries = 256;
inline constexpr size_t kTgaColorMapBytes = kTgaColorMapEntries * 3;  // blue, green, red
inline constexpr size_t kTgaPaletteBytes = kTgaColorMapEntries * 4;   // red, green, blue, fourth byte
inline constexpr size_t kTgaFooterBytes = 26;
inline constexpr int32_t kTgaMaximumSide = 32767;

// Decodes the first kTgaHeaderBytes of bytes (which must hold that many).
TgaHeader DecodeTgaHeader(std::span<const uint8_t, kTgaHeaderBytes> bytes);
void EncodeTgaHeader(const TgaHeader& header, std::span<uint8_t, kTgaHeaderBytes> bytes);

// Result codes of TGAImageClass::Load.
inline constexpr int kTgaOk = 0;
inline constexpr int kTgaCannotOpen = 1;
inline constexpr int kTgaNotIndexed = 2;
inline constexpr int kTgaNoColorMap = 3;
inline constexpr int kTgaColorMapNot24Bit = 4;
inline constexpr int kTgaPixelsNot8Bit = 5;
inline constexpr int kTgaColorMapNot256 = 6;
inline constexpr int kTgaNotSquare = 7;
inline constexpr int kTgaZeroSize = 8;
inline constexpr int kTgaNoMemoryColorMap = 9;
inline constexpr int kTgaNoMemoryPalette = 10;
inline constexpr int kTgaNoMemoryPixels = 11;
// A file that ends before the colour map and pixels its header announces,
// or whose sides exceed kTgaMaximumSide: importing it would put bytes that
// are not in the file into the terrain and the theater palette.
inline constexpr int kTgaTruncated = 15;
inline constexpr int kTgaTooLarge = 16;
// Result codes of TGAImageClass::Create and Save.
inline constexpr int kTgaCreateNoMemoryColorMap = 12;
inline constexpr int kTgaCreateNoMemoryPalette = 13;
inline constexpr int kTgaCreateNoMemoryPixels = 14;
inline constexpr int kTgaCannotWrite = 1;

// The message printed for a Load result (no line end); "" for 0.
const char* TgaLoadMessage(int code);

class TGAImageClass {
public:
    TGAImageClass() = default;
    virtual ~TGAImageClass() = default;
    TGAImageClass(const TGAImageClass&) = delete;
    TGAImageClass& operator=(const TGAImageClass&) = delete;

    // Reads the image at path.  Returns kTgaOk or one of the load codes;
    // on failure the buffers hold nothing usable.
    int Load(const std::string& path);
    // The same from the bytes of a whole file in memory.
    int LoadFromBytes(std::span<const uint8_t> bytes);
    // Writes the image with the TARGA 2.0 footer, replacing path only once
    // the whole file is written (through the run's commit if it has one).
    // Returns 0 or kTgaCannotWrite, the reason then in *reason when given
    // (an errno value or a kFile reason, 0 when unknown).
    int Save(const std::string& path, const RunContext& run = {}, int* reason = nullptr);
    // Starts an image of side x side pixels with the Create header.  The
    // palette and pixels are left for the caller to fill.  Returns 0 or one
    // of the kTgaCreateNoMemory codes.
    int Create(int32_t side);

    TgaHeader header;
    std::vector<uint8_t> imageId;   // idLength bytes, empty when 0
    std::vector<uint8_t> colorMap;  // kTgaColorMapBytes, file order
    std::vector<uint8_t> palette;   // kTgaPaletteBytes, theater palette layout
    std::vector<uint8_t> pixels;    // width x height, file order
    bool topToBottom = false;
    bool rightToLeft = false;
    int16_t width = 0;
    int16_t height = 0;

private:
    void FreeBuffers();
};

}  // namespace kestrel
