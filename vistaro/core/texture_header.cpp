#include "vistaro/core/texture_header.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <climits>

#include "formats/byte_cursor.h"
#include "formats/dds_header.h"
#include "formats/dds_image.h"

namespace kestrel::vistaro {

namespace {

// What a format's header says before the common checks.
struct Claim {
    int result = kTextureHeaderOk;
    int64_t width = 0;
    int64_t height = 0;
    // Bytes the file needs for that size (0: nothing to compare), and for
    // PNG the raw bytes the compressed stream must stand for.
    int64_t neededBytes = 0;
    int64_t deflatedBytes = 0;
};

// The low seven bits of a TGA packet's first byte hold the pixel count less one, so a packet
// covers 1 to 128 pixels.
constexpr int64_t kTgaRunPixels = 128;
// A deflate match yields at most 258 bytes and costs at least two bits, one for its length code
// and one for its distance code. One byte can therefore hold four matches, and 4 x 258 = 1032.
constexpr int64_t kDeflateBestRatio = 1032;

uint32_t LoadBigEndian32(const uint8_t* p) {
    // Each byte is widened before the shift, because a byte of 0x80 or more moved up 24 places
    // would not fit a signed int.
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}

uint16_t LoadBigEndian16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

bool StartsWith(std::span<const uint8_t> bytes, std::span<const uint8_t> signature) {
    return bytes.size() >= signature.size() && std::equal(signature.begin(), signature.end(), bytes.begin());
}

bool IsTgaExtension(std::string_view extension) {
    // The casts matter because tolower is undefined for negative values, which a plain char may
    // hold.
    return extension.size() == 3 && std::tolower(static_cast<unsigned char>(extension[0])) == 't' &&
           std::tolower(static_cast<unsigned char>(extension[1])) == 'g' &&
           std::tolower(static_cast<unsigned char>(extension[2])) == 'a';
}

Claim Refused(int result) {
    Claim claim;
    claim.result = result;
    return claim;
}

Claim DdsClaim(std::span<const uint8_t> bytes) {
    uint32_t width = 0, height = 0;
    if (!ReadDdsEdges(bytes, width, height)) return Refused(kTextureBadHeader);
    Claim claim;
    // Widening to 64 bits keeps huge sizes positive, so a width of 3000000000 is refused later as
    // too large instead of turning negative.
    claim.width = width;
    claim.height = height;
    return claim;
}

Claim BmpClaim(std::span<const uint8_t> bytes) {
    // The file header ("BM", file size, reserved, where the pixels start),
    // then the info header: its size says which of the two layouts it has.
    LittleEndianReader in(bytes);
    uint32_t pixelsAt = 0, infoSize = 0;
    in.Skip(10);
    in.Read(pixelsAt);
    in.Read(infoSize);
    if (!in.Ok()) return Refused(kTextureBadHeader);
    int64_t width = 0, height = 0;
    uint32_t bits = 0, compression = 0;
    if (infoSize == 12) {  // OS/2 1.x: 16-bit sizes, never compressed
        uint16_t width16 = 0, height16 = 0, planes = 0, bits16 = 0;
        in.Read(width16);
        in.Read(height16);
        in.Read(planes);
        in.Read(bits16);
        width = width16;
        height = height16;
        bits = bits16;
    } else if (infoSize >= 16 && infoSize <= 1024) {
        int32_t width32 = 0, signedHeight = 0;
        uint16_t planes = 0, bits16 = 0;
        in.Read(width32);
        // Negative for rows stored from the top.
        in.Read(signedHeight);
        in.Read(planes);
        in.Read(bits16);
        if (infoSize >= 20) in.Read(compression);
        if (!in.Ok() || signedHeight == INT32_MIN) return Refused(kTextureBadHeader);
        width = width32;
        height = signedHeight < 0 ? -int64_t{signedHeight} : signedHeight;
        bits = bits16;
    } else {
        return Refused(kTextureBadHeader);
    }
    if (!in.Ok()) return Refused(kTextureBadHeader);
    if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return Refused(kTextureBadHeader);
    constexpr uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kAlphaBitFields = 6;
    const bool runLength = compression == kRle8 || compression == kRle4;
    if (compression == kRle8 && bits != 8) return Refused(kTextureBadHeader);
    if (compression == kRle4 && bits != 4) return Refused(kTextureBadHeader);
    if (!runLength && compression != kRgb && compression != kBitFields && compression != kAlphaBitFields)
        return Refused(kTextureBadHeader);

    Claim claim;
    claim.width = width;
    claim.height = height;
    // Computed only for sizes within the limits, so the products stay small.
    if (!runLength && width > 0 && height > 0 && width <= kMaxTextureSide && height <= kMaxTextureSide) {
        // Rows are padded to 4 bytes; the last one's padding may be missing.
        const int64_t rowBits = width * bits;
        const int64_t rowBytes = (rowBits + 31) / 32 * 4;
        claim.neededBytes = int64_t{pixelsAt} + rowBytes * (height - 1) + (rowBits + 7) / 8;
    }
    return claim;
}

Claim PngClaim(std::span<const uint8_t> bytes) {
    // Signature, then the IHDR chunk: length 13, type, 13 bytes, CRC.
    if (bytes.size() < 33) return Refused(kTextureBadHeader);
    const uint8_t* b = bytes.data();
    if (LoadBigEndian32(b + 8) != 13 || b[12] != 'I' || b[13] != 'H' || b[14] != 'D' || b[15] != 'R')
        return Refused(kTextureBadHeader);
    const uint32_t width = LoadBigEndian32(b + 16);
    const uint32_t height = LoadBigEndian32(b + 20);
    if (width > INT32_MAX || height > INT32_MAX) return Refused(kTextureBadHeader);
    const uint32_t depth = b[24];
    int64_t channels = 0;
    bool depthAllowed = false;
    // The colour type sets the samples per pixel: 1 for grey or a palette index, 3 for RGB, 2 for
    // grey with alpha, 4 for RGBA. An unlisted type leaves depthAllowed false and is refused
    // below.
    switch (b[25]) {
        case 0: channels = 1; depthAllowed = depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16; break;
        case 3: channels = 1; depthAllowed = depth == 1 || depth == 2 || depth == 4 || depth == 8; break;
        case 2: channels = 3; depthAllowed = depth == 8 || depth == 16; break;
        case 4: channels = 2; depthAllowed = depth == 8 || depth == 16; break;
        case 6: channels = 4; depthAllowed = depth == 8 || depth == 16; break;
        default: break;
    }
    if (!depthAllowed) return Refused(kTextureBadHeader);
    Claim claim;
    claim.width = width;
    claim.height = height;
    // Each row is a filter byte and its packed samples (interlaced images
    // have more filter bytes, never fewer).
    if (width <= kMaxTextureSide && height <= kMaxTextureSide)
        claim.deflatedBytes = claim.height * (1 + (claim.width * channels * depth + 7) / 8);
    return claim;
}

Claim JpegClaim(std::span<const uint8_t> bytes) {
    // Segments up to the frame header, which must come before the first scan.
    size_t at = 2;
    // Each pass reads one marker and steps over its segment. The caller has matched FF D8 FF, so
    // the walk starts on the FF that follows the start-of-image marker. Every pass moves forward
    // or returns, and running off the end of the bytes counts as a bad header.
    for (;;) {
        if (at >= bytes.size() || bytes[at] != 0xFF) return Refused(kTextureBadHeader);
        while (at < bytes.size() && bytes[at] == 0xFF) ++at;  // fill bytes
        if (at >= bytes.size()) return Refused(kTextureBadHeader);
        const uint8_t marker = bytes[at++];
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;  // no length
        if (marker == 0xD8 || marker == 0xD9 || marker == 0xDA) return Refused(kTextureBadHeader);
        if (bytes.size() - at < 2) return Refused(kTextureBadHeader);
        // The length counts its own two bytes but not the marker, so adding it to the current
        // position lands on the next marker. A value below 2 could not even cover itself.
        const size_t length = LoadBigEndian16(bytes.data() + at);
        if (length < 2) return Refused(kTextureBadHeader);
        // C0 to CF are the frame headers, except C4 (Huffman tables), C8 (reserved) and CC
        // (arithmetic coding conditioning), which carry no image size.
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            // Length, precision, height, width, component count.
            if (length < 8 || bytes.size() - at < 8) return Refused(kTextureBadHeader);
            Claim claim;
            claim.height = LoadBigEndian16(bytes.data() + at + 3);
            claim.width = LoadBigEndian16(bytes.data() + at + 5);
            return claim;
        }
        at += length;
    }
}

Claim TgaClaim(std::span<const uint8_t> bytes) {
    LittleEndianReader in(bytes);
    uint8_t idLength = 0, colourMapType = 0, imageType = 0, colourMapBits = 0, pixelBits = 0, descriptor = 0;
    uint16_t firstEntry = 0, colourMapLength = 0, xOrigin = 0, yOrigin = 0, width = 0, height = 0;
    in.Read(idLength);
    in.Read(colourMapType);
    in.Read(imageType);
    in.Read(firstEntry);
    in.Read(colourMapLength);
    in.Read(colourMapBits);
    in.Read(xOrigin);
    in.Read(yOrigin);
    in.Read(width);
    in.Read(height);
    in.Read(pixelBits);
    in.Read(descriptor);
    if (!in.Ok()) return Refused(kTextureBadHeader);
    if (colourMapType > 1) return Refused(kTextureBadHeader);
    const bool runLength = imageType >= 9;
    if (imageType != 1 && imageType != 2 && imageType != 3 && imageType != 9 && imageType != 10 && imageType != 11)
        return Refused(kTextureBadHeader);
    if (pixelBits != 8 && pixelBits != 15 && pixelBits != 16 && pixelBits != 24 && pixelBits != 32)
        return Refused(kTextureBadHeader);
    Claim claim;
    claim.width = width;
    claim.height = height;
    const int64_t pixelBytes = (pixelBits + 7) / 8;
    const int64_t dataStart =
        18 + int64_t{idLength} + (colourMapType == 1 ? int64_t{colourMapLength} * ((colourMapBits + 7) / 8) : 0);
    const int64_t pixels = claim.width * claim.height;
    // A run packet is one byte and at least one pixel, for at most 128 pixels.
    claim.neededBytes = dataStart + (runLength ? (pixels + kTgaRunPixels - 1) / kTgaRunPixels * (1 + pixelBytes)
                                               : pixels * pixelBytes);
    return claim;
}

}  // namespace

int ReadTextureHeader(std::span<const uint8_t> bytes, std::string_view extension, TextureHeader& header,
                      const TextureLimits& limits) {
    static constexpr std::array<uint8_t, 2> kBmp = {'B', 'M'};
    static constexpr std::array<uint8_t, 8> kPng = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    static constexpr std::array<uint8_t, 3> kJpeg = {0xFF, 0xD8, 0xFF};

    TextureFormat format = TextureFormat::kUnknown;
    Claim claim;
    // Signatures are tried before the extension, so a PNG named with a TGA extension is still read
    // as PNG. TGA comes last because nothing in its bytes identifies it.
    if (StartsWith(bytes, kDdsMagic)) {
        format = TextureFormat::kDds;
        claim = DdsClaim(bytes);
    } else if (StartsWith(bytes, kBmp)) {
        format = TextureFormat::kBmp;
        claim = BmpClaim(bytes);
    } else if (StartsWith(bytes, kPng)) {
        format = TextureFormat::kPng;
        claim = PngClaim(bytes);
    } else if (StartsWith(bytes, kJpeg)) {
        format = TextureFormat::kJpeg;
        claim = JpegClaim(bytes);
    } else if (IsTgaExtension(extension)) {
        format = TextureFormat::kTga;
        claim = TgaClaim(bytes);
    } else {
        return kTextureUnknownFormat;
    }
    if (claim.result != kTextureHeaderOk) return claim.result;
    if (claim.width <= 0 || claim.height <= 0) return kTextureBadHeader;
    const int64_t maxSide = std::min(limits.maxSide, kMaxTextureSide);
    const int64_t maxPixels = std::min(limits.maxPixels, kMaxTexturePixels);
    // The sides are tested before the product. This must also come before the length checks: the
    // BMP and PNG parsers leave their byte counts at 0 for sides beyond the limit, and such an
    // image would otherwise pass them.
    if (claim.width > maxSide || claim.height > maxSide || claim.width * claim.height > maxPixels)
        return kTextureTooLarge;
    const auto fileBytes = static_cast<int64_t>(bytes.size());
    if (claim.neededBytes > fileBytes) return kTextureTruncated;
    // A 1000 x 1000 PNG with 8-bit RGBA stands for 1000 x (1 + 4000) = 4001000 raw bytes, so a
    // file under 3877 bytes cannot hold it. Formats that leave this field at 0 pass.
    if (claim.deflatedBytes > fileBytes * kDeflateBestRatio) return kTextureTruncated;

    header.format = format;
    header.width = static_cast<int32_t>(claim.width);
    header.height = static_cast<int32_t>(claim.height);
    return kTextureHeaderOk;
}

const char* TextureFormatName(TextureFormat format) {
    // There is no default label, so a compiler can warn when a new format is missing here.
    switch (format) {
        case TextureFormat::kDds: return "DDS";
        case TextureFormat::kBmp: return "BMP";
        case TextureFormat::kPng: return "PNG";
        case TextureFormat::kJpeg: return "JPEG";
        case TextureFormat::kTga: return "TGA";
        case TextureFormat::kUnknown: break;
    }
    return "unknown";
}

std::string DescribeTextureHeaderResult(int result) {
    // The refusals are phrased to follow a subject, such as a file name. The sizes in the
    // too-large text repeat kMaxTextureSide and kMaxTexturePixels by hand and have to change with
    // them.
    switch (result) {
        case kTextureHeaderOk: return "header accepted";
        case kTextureUnknownFormat: return "is not a DDS, BMP, PNG, JPEG or TGA image";
        case kTextureBadHeader: return "has a damaged header or an empty image";
        case kTextureTooLarge: return "claims an image larger than 16384 pixels a side or 8192 x 8192 pixels in all";
        case kTextureTruncated: return "is too short for the image its header claims";
        default: return "was refused";
    }
}

}  // namespace kestrel::vistaro
