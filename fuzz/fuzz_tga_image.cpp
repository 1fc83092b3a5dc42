// libFuzzer target: any bytes as a TARGA file.  An accepted image must hold
// exactly the colour map and pixels its header announces, read from where
// the header puts them; loading the same bytes from a file must give the
// same result; and a saved image must load back unchanged.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "core/tga_image.h"
#include "fuzz/fuzz_support.h"

using namespace kestrel;

namespace {

// The header is left out of this comparison, so a caller that needs it equal as well has to
// compare it separately, as the reload check does.
bool SameImage(const TGAImageClass& a, const TGAImageClass& b) {
    return a.width == b.width && a.height == b.height && a.imageId == b.imageId && a.colorMap == b.colorMap && a.palette == b.palette &&
           a.pixels == b.pixels && a.topToBottom == b.topToBottom && a.rightToLeft == b.rightToLeft;
}

// Each seed is built in memory, saved, and read back as bytes, so the corpus has the layout that
// Save writes. A seed whose Create or Save fails is skipped and the others still go in.
void WriteSeeds(fuzz::Seeds& seeds) {
    struct Seed {
        const char* name;
        int32_t side;
        std::string id;
        uint8_t descriptor;
    };
    const Seed list[] = {{"one", 1, "", 0}, {"four_with_id", 4, "kestrel", 0}, {"three_top_down", 3, "", 0x20},
                         {"eight_right_left", 8, "x", 0x10}};
    for (const Seed& seed : list) {
        TGAImageClass image;
        if (image.Create(seed.side) != 0) continue;
        // idLength has to match imageId, because the colour map is found by adding idLength to the
        // header size. For "kestrel" it is 7, so the map starts 7 bytes after the header.
        image.header.idLength = static_cast<uint8_t>(seed.id.size());
        image.header.imageDescriptor = seed.descriptor;
        image.imageId.assign(seed.id.begin(), seed.id.end());
        // The cast wraps the pattern at 256: with side 4, byte 0 is 4 and byte 36 is 252 + 4 =
        // 256, stored as 0.
        for (size_t i = 0; i < image.palette.size(); ++i) image.palette[i] = static_cast<uint8_t>(i * 7 + seed.side);
        for (size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = static_cast<uint8_t>(i * 13 + 1);
        const std::string path = seeds.WorkFolder() + "/" + seed.name + ".tga";
        if (image.Save(path, fuzz::Unflushed()) == 0) seeds.Add(seed.name, fuzz::ReadFile(path));
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::WriteSeedsIfAsked(WriteSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    TGAImageClass image;
    const int code = image.LoadFromBytes(bytes);

    // The same bytes through the file reader.
    const std::string& folder = fuzz::ScratchFolder("tga_image");
    const std::string input = folder + "/input.tga";
    KESTREL_FUZZ_CHECK(fuzz::WriteFile(input, bytes));
    TGAImageClass fromFile;
    // Compared before the result is looked at, so both readers must also agree on the code of a
    // refusal.
    KESTREL_FUZZ_CHECK(fromFile.Load(input) == code);

    if (code != kTgaOk) {
        KESTREL_FUZZ_CHECK(image.pixels.empty() && image.colorMap.empty() && image.palette.empty());
        KESTREL_FUZZ_CHECK(*TgaLoadMessage(code) != '\0');
        return 0;
    }
    KESTREL_FUZZ_CHECK(SameImage(image, fromFile));

    // What was accepted is what the header announces, where it puts it.
    KESTREL_FUZZ_CHECK(size >= kTgaHeaderBytes);
    // Decoded again straight from the input, so the checks below do not rest on the loader's own
    // header. The size check has to come first, since first() needs that many bytes to be there.
    const TgaHeader header = DecodeTgaHeader(bytes.first<kTgaHeaderBytes>());
    KESTREL_FUZZ_CHECK(image.header == header);
    KESTREL_FUZZ_CHECK(header.imageType == 1 && header.colorMapType == 1 && header.colorMapEntrySize == 24 &&
                       header.pixelDepth == 8 && header.colorMapLength == kTgaColorMapEntries);
    KESTREL_FUZZ_CHECK(header.width == header.height && header.width > 0 && header.width <= kTgaMaximumSide);
    KESTREL_FUZZ_CHECK(image.width == static_cast<int16_t>(header.width) && image.height == image.width);
    // Widening one factor first makes the product a size_t.
    const size_t pixelCount = size_t{header.width} * header.height;
    const size_t colorMapAt = kTgaHeaderBytes + header.idLength;
    const size_t pixelsAt = colorMapAt + kTgaColorMapBytes;
    // Bytes after the pixels are allowed. This bound must hold before the two std::equal calls,
    // which read the input without checking its end.
    KESTREL_FUZZ_CHECK(size >= pixelsAt + pixelCount);
    KESTREL_FUZZ_CHECK(image.colorMap.size() == kTgaColorMapBytes && image.palette.size() == kTgaPaletteBytes &&
                       image.pixels.size() == pixelCount);
    KESTREL_FUZZ_CHECK(std::equal(image.colorMap.begin(), image.colorMap.end(), bytes.begin() + colorMapAt));
    KESTREL_FUZZ_CHECK(std::equal(image.pixels.begin(), image.pixels.end(), bytes.begin() + pixelsAt));
    // A three-byte map entry becomes four palette bytes with the first and third swapped and 255
    // added. Entry 2 fills palette bytes 8 to 11 from map bytes 8, 7 and 6, then 255.
    for (size_t i = 0; i < kTgaColorMapEntries; ++i) {
        KESTREL_FUZZ_CHECK(image.palette[4 * i] == image.colorMap[3 * i + 2] &&
                           image.palette[4 * i + 1] == image.colorMap[3 * i + 1] &&
                           image.palette[4 * i + 2] == image.colorMap[3 * i] && image.palette[4 * i + 3] == 255);
    }
    // The two bits are independent: 0x30 sets both flags, 0 neither.
    KESTREL_FUZZ_CHECK(image.topToBottom == ((header.imageDescriptor & 0x20) != 0) &&
                       image.rightToLeft == ((header.imageDescriptor & 0x10) != 0));

    // Saved and loaded again, nothing changes.
    const std::string saved = folder + "/saved.tga";
    KESTREL_FUZZ_CHECK(image.Save(saved, fuzz::Unflushed()) == 0);
    TGAImageClass reloaded;
    KESTREL_FUZZ_CHECK(reloaded.Load(saved) == kTgaOk);
    KESTREL_FUZZ_CHECK(SameImage(image, reloaded) && reloaded.header == image.header);
    return 0;
}
