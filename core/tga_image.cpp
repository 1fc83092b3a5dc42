#include "core/tga_image.h"

#include <algorithm>
#include <array>
#include <new>
#include <stdexcept>

#include "core/file_system.h"
#include "formats/byte_cursor.h"
#include "os/read_only_file.h"

namespace kestrel {
namespace {

// TARGA 2.0 footer: no extension area, no developer directory, signature.
constexpr uint8_t kFooter[] = {0,   0,   0,   0,   0,   0,   0,   0,   'T', 'R', 'U', 'E', 'V',
                               'I', 'S', 'I', 'O', 'N', '-', 'X', 'F', 'I', 'L', 'E', '.', 0};
// Eight zero bytes, sixteen signature characters, the full stop and the closing zero make 26.
static_assert(sizeof(kFooter) == kTgaFooterBytes);

// Bits of the image descriptor. With both clear, as in an image from Create, the first pixel is
// the bottom left one.
constexpr uint8_t kTopToBottomBit = 0x20;
constexpr uint8_t kRightToLeftBit = 0x10;

// Turns both exceptions a resize can raise into false, so that each caller can return the code of
// its own buffer. length_error is what a count above the vector's max_size gives.
template <class Buffer>
bool TryResize(Buffer& buffer, size_t count) {
    try {
        buffer.resize(count);
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    return true;
}

// The kind checks, in the order their codes are reported.
int CheckKind(const TgaHeader& header) {
    // The first mismatch wins: image type 2 without a colour map gives kTgaNotIndexed, not
    // kTgaNoColorMap.
    if (header.imageType != 1) return kTgaNotIndexed;
    if (header.colorMapType != 1) return kTgaNoColorMap;
    if (header.colorMapEntrySize != 24) return kTgaColorMapNot24Bit;
    if (header.pixelDepth != 8) return kTgaPixelsNot8Bit;
    if (header.colorMapLength != kTgaColorMapEntries) return kTgaColorMapNot256;
    return kTgaOk;
}

// Loads through read(offset, bytes), which fills bytes from that offset of a
// file of fileSize bytes.  Every range is checked against fileSize before it
// is read, and every buffer size before it is allocated.
template <class ReadRange>
int LoadImage(TGAImageClass& image, uint64_t fileSize, ReadRange read) {
    std::array<uint8_t, kTgaHeaderBytes> headerBytes{};
    if (fileSize < kTgaHeaderBytes) return kTgaTruncated;
    if (!read(0, std::span<uint8_t>(headerBytes))) return kTgaCannotOpen;
    const TgaHeader header = DecodeTgaHeader(headerBytes);
    // Stored before the checks, so a caller can still look at the header of a refused image;
    // FreeBuffers leaves it alone.
    image.header = header;

    if (const int code = CheckKind(header)) return code;
    image.width = static_cast<int16_t>(header.width);
    image.height = static_cast<int16_t>(header.height);
    // Squareness is tested before zero, so 0 x 5 is reported as not square and only 0 x 0 as zero
    // size.
    if (header.width != header.height) return kTgaNotSquare;
    if (header.width == 0) return kTgaZeroSize;
    if (header.width > kTgaMaximumSide) return kTgaTooLarge;

    // At most 32767^2 pixels, so none of these sums can overflow.
    const uint64_t pixelCount = static_cast<uint64_t>(header.width) * header.height;
    const uint64_t idAt = kTgaHeaderBytes;
    const uint64_t colorMapAt = idAt + header.idLength;
    const uint64_t pixelsAt = colorMapAt + kTgaColorMapBytes;
    // A minimum, not an exact size: bytes after the pixels, such as a footer, are accepted. With
    // no image ID and a side of 256, the pixels start at 18 + 768 = 786 and the file needs 786 +
    // 65536 = 66322 bytes.
    if (fileSize < pixelsAt + pixelCount) return kTgaTruncated;

    if (!TryResize(image.imageId, header.idLength)) return kTgaNoMemoryColorMap;
    if (header.idLength != 0 && !read(idAt, std::span<uint8_t>(image.imageId))) return kTgaCannotOpen;
    if (!TryResize(image.colorMap, kTgaColorMapBytes)) return kTgaNoMemoryColorMap;
    if (!TryResize(image.palette, kTgaPaletteBytes)) return kTgaNoMemoryPalette;
    if (!read(colorMapAt, std::span<uint8_t>(image.colorMap))) return kTgaCannotOpen;
    for (size_t i = 0; i < kTgaColorMapEntries; ++i) {
        // Swaps blue and red: file bytes 10, 20, 30 become palette bytes 30, 20, 10, 255.
        image.palette[4 * i] = image.colorMap[3 * i + 2];
        image.palette[4 * i + 1] = image.colorMap[3 * i + 1];
        image.palette[4 * i + 2] = image.colorMap[3 * i];
        image.palette[4 * i + 3] = 255;
    }
    if (!TryResize(image.pixels, static_cast<size_t>(pixelCount))) return kTgaNoMemoryPixels;
    if (!read(pixelsAt, std::span<uint8_t>(image.pixels))) return kTgaCannotOpen;

    image.topToBottom = (header.imageDescriptor & kTopToBottomBit) != 0;
    image.rightToLeft = (header.imageDescriptor & kRightToLeftBit) != 0;
    return kTgaOk;
}

}  // namespace

// The fields in their order on disk.
TgaHeader DecodeTgaHeader(std::span<const uint8_t, kTgaHeaderBytes> bytes) {
    TgaHeader header;
    LittleEndianReader in(bytes);
    in.Read(header.idLength);
    in.Read(header.colorMapType);
    in.Read(header.imageType);
    in.Read(header.colorMapFirstEntry);
    in.Read(header.colorMapLength);
    in.Read(header.colorMapEntrySize);
    in.Read(header.xOrigin);
    in.Read(header.yOrigin);
    in.Read(header.width);
    in.Read(header.height);
    in.Read(header.pixelDepth);
    in.Read(header.imageDescriptor);
    return header;
}

void EncodeTgaHeader(const TgaHeader& header, std::span<uint8_t, kTgaHeaderBytes> bytes) {
    std::vector<uint8_t> fields;
    fields.reserve(kTgaHeaderBytes);
    LittleEndianWriter out(fields);
    out.Write(header.idLength);
    out.Write(header.colorMapType);
    out.Write(header.imageType);
    out.Write(header.colorMapFirstEntry);
    out.Write(header.colorMapLength);
    out.Write(header.colorMapEntrySize);
    out.Write(header.xOrigin);
    out.Write(header.yOrigin);
    out.Write(header.width);
    out.Write(header.height);
    out.Write(header.pixelDepth);
    out.Write(header.imageDescriptor);
    std::copy(fields.begin(), fields.end(), bytes.begin());
}

// Meant for load codes only: kTgaCannotWrite shares the value 1 with kTgaCannotOpen, so a Save
// result would get the message about opening, and Create's codes fall to the default.
const char* TgaLoadMessage(int code) {
    switch (code) {
        case kTgaOk: return "";
        case kTgaCannotOpen: return "ERROR: Could not open TGA file.";
        case kTgaNotIndexed: return "ERROR: TGA file is not indexed.";
        case kTgaNoColorMap: return "ERROR: TGA file doesn't contain a palette.";
        case kTgaColorMapNot24Bit: return "ERROR: Palette colors in TGA file are not 24bit.";
        case kTgaPixelsNot8Bit: return "ERROR: Image data in TGA file are not 8bit.";
        case kTgaColorMapNot256: return "ERROR: Palette in TGA file does not have 256 colors.";
        case kTgaNotSquare: return "ERROR: TGA file is not square.";
        case kTgaZeroSize: return "ERROR: TGA file's dimensions are zero (Width/Height).";
        case kTgaNoMemoryColorMap:
        case kTgaNoMemoryPalette:
        case kTgaNoMemoryPixels: return "ERROR: Could not allocate memory for TGA file.";
        case kTgaTruncated: return "ERROR: TGA file is shorter than its header announces.";
        case kTgaTooLarge: return "ERROR: TGA file's dimensions are too large (Width/Height).";
        default: return "ERROR: Could not read TGA file.";
    }
}

// Swapping with an empty temporary gives the memory back, where clear() would keep the capacity.
// The header, sides and orientation flags keep their values.
void TGAImageClass::FreeBuffers() {
    std::vector<uint8_t>().swap(imageId);
    std::vector<uint8_t>().swap(colorMap);
    std::vector<uint8_t>().swap(palette);
    std::vector<uint8_t>().swap(pixels);
}

// The earlier buffers go before the file is opened, so a path that cannot be opened also costs the
// object its previous image.
int TGAImageClass::Load(const std::string& path) {
    FreeBuffers();
    ReadOnlyFile file(ResolvePath(path));
    if (!file.IsOpen()) return kTgaCannotOpen;
    const int code = LoadImage(*this, static_cast<uint64_t>(file.Size()),
                               [&file](uint64_t offset, std::span<uint8_t> bytes) { return file.ReadAt(offset, bytes); });
    // A failure can come after some buffers are filled; releasing them all leaves no half-loaded
    // image.
    if (code != kTgaOk) FreeBuffers();
    return code;
}

// bytes must not view this object's own buffers, since they are released before anything is read.
int TGAImageClass::LoadFromBytes(std::span<const uint8_t> bytes) {
    FreeBuffers();
    const int code = LoadImage(*this, bytes.size(), [bytes](uint64_t offset, std::span<uint8_t> out) {
        // Subtracting only after offset is known to be within the size avoids a sum that could
        // wrap.
        if (offset > bytes.size() || out.size() > bytes.size() - offset) return false;
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), out.size(), out.begin());
        return true;
    });
    if (code != kTgaOk) FreeBuffers();
    return code;
}

// The header is written as stored, while the pixel count comes from width and height, so the
// caller must keep the two in step. Rebuilding colorMap changes the object even when the write
// then fails.
int TGAImageClass::Save(const std::string& path, const RunContext& run, int* reason) {
    const auto cannotWrite = [reason](int error) {
        if (reason != nullptr) *reason = error;
        return kTgaCannotWrite;
    };
    // A negative side counts as 0 instead of converting to a huge size_t.
    const size_t pixelCount = static_cast<size_t>(std::max<int16_t>(width, 0)) * static_cast<size_t>(std::max<int16_t>(height, 0));
    if (pixels.size() < pixelCount) return cannotWrite(0);
    if (!TryResize(colorMap, kTgaColorMapBytes)) return cannotWrite(kFileNoMemory);
    for (size_t i = 0; i < kTgaColorMapEntries; ++i) {
        // Entry i needs palette bytes up to 4i + 2. A palette of 10 bytes therefore covers entries
        // 0 and 1, and the rest are written black.
        const bool known = palette.size() >= 4 * i + 3;
        colorMap[3 * i] = known ? palette[4 * i + 2] : 0;
        colorMap[3 * i + 1] = known ? palette[4 * i + 1] : 0;
        colorMap[3 * i + 2] = known ? palette[4 * i] : 0;
    }

    ReplacingFileWriter writer;
    if (!writer.Open(path, run)) return cannotWrite(writer.Error());
    std::array<uint8_t, kTgaHeaderBytes> headerBytes{};
    EncodeTgaHeader(header, headerBytes);
    bool ok = writer.Write(headerBytes);
    if (header.idLength != 0) {
        // The header announces idLength bytes and the colour map follows them, so a shorter
        // imageId is padded with zeros and a longer one cut.
        std::vector<uint8_t> id(header.idLength, 0);
        std::copy_n(imageId.begin(), std::min(imageId.size(), id.size()), id.begin());
        ok = ok && writer.Write(id);
    }
    ok = ok && writer.Write(colorMap);
    ok = ok && writer.Write(std::span<const uint8_t>(pixels.data(), pixelCount));
    ok = ok && writer.Write(kFooter);
    // After a failed write the later ones are skipped and Commit is not reached, so path is not
    // replaced by a partial image.
    if (!ok || !writer.Commit()) return cannotWrite(writer.Error());
    if (reason != nullptr) *reason = 0;
    return 0;
}

// A side of 0 succeeds with empty pixels, although Load refuses such an image.
int TGAImageClass::Create(int32_t side) {
    // A side the header's signed copies cannot hold cannot be made either.
    if (side < 0 || side > kTgaMaximumSide) return kTgaCreateNoMemoryPixels;
    // From here on the previous image is lost; a side refused above leaves it untouched.
    header = TgaHeader{};
    header.width = static_cast<uint16_t>(side);
    header.height = static_cast<uint16_t>(side);
    FreeBuffers();
    topToBottom = false;
    rightToLeft = false;
    if (!TryResize(colorMap, kTgaColorMapBytes)) return kTgaCreateNoMemoryColorMap;
    // Resizing zero-fills, so the fourth byte of each entry starts at 0, where a loaded palette
    // has 255.
    if (!TryResize(palette, kTgaPaletteBytes)) return kTgaCreateNoMemoryPalette;
    width = static_cast<int16_t>(side);
    height = static_cast<int16_t>(side);
    if (!TryResize(pixels, static_cast<size_t>(side) * static_cast<size_t>(side))) return kTgaCreateNoMemoryPixels;
    return 0;
}

}  // namespace kestrel
