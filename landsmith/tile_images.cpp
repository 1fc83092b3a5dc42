#include "landsmith/tile_images.h"

#include <utility>

#include "core/dds_file.h"

namespace kestrel::landsmith {
namespace {

void ReportRefused(const std::string& path, DdsResult result, const RunContext& run) {
    if (result == DdsResult::kNoMemory) {
        run.ReportProblem(Problem{.kind = ProblemKind::kNoMemory});
    } else {
        run.Report(ReportRole::kError, "The file '%s' is not a valid DDS file.\n", path.c_str());
    }
}

size_t Resample(const std::string& path, const BgraImage& image, int32_t width, int32_t height,
                std::vector<uint8_t>& pixels, ResampleWorkspace& workspace, const RunContext& run) {
    if (!ResampleLinearLight(image.pixels, image.width, image.height, width, height, pixels, workspace)) {
        run.Report(ReportRole::kError, "The file '%s' cannot be scaled to %d x %d pixels.\n", path.c_str(), width,
                   height);
        pixels.clear();
        return 0;
    }
    return pixels.size();
}

bool Load(const std::string& path, TextureWorkspace& workspace, const RunContext& run) {
    // A texture is taken only when NVIDIA Texture Tools' reader would take it:
    // its header test asks more than decoding needs.
    const DdsResult result =
        ReadDdsFile(path, workspace.decoded, workspace.fileBytes, DdsHeaderTest::kTextureLibrary);
    if (result != DdsResult::kOk) {
        ReportRefused(path, result, run);
        return false;
    }
    return true;
}

}  // namespace

size_t LoadDdsScaled(const std::string& path, int32_t targetWidth, std::vector<uint8_t>& pixels,
                     TextureWorkspace& workspace, const RunContext& run) {
    pixels.clear();
    if (!Load(path, workspace, run)) return 0;
    const BgraImage& image = workspace.decoded;
    const float scale = targetWidth < 1 ? 1.0f : static_cast<float>(targetWidth) / static_cast<float>(image.width);
    const auto width = static_cast<int32_t>(static_cast<float>(image.width) * scale);
    const auto height = static_cast<int32_t>(static_cast<float>(image.height) * scale);
    return Resample(path, image, width, height, pixels, workspace.resample, run);
}

size_t LoadDdsScaled(const std::string& path, int32_t targetWidth, std::vector<uint8_t>& pixels,
                     const RunContext& run) {
    TextureWorkspace workspace;
    return LoadDdsScaled(path, targetWidth, pixels, workspace, run);
}

size_t LoadDdsSquare(const std::string& path, int32_t edge, std::vector<uint8_t>& pixels,
                     TextureWorkspace& workspace, bool& reshaped, const RunContext& run) {
    reshaped = false;
    pixels.clear();
    if (!Load(path, workspace, run)) return 0;
    const BgraImage& image = workspace.decoded;
    reshaped = image.width != image.height || image.width < edge;
    int32_t width = edge;
    int32_t height = edge;
    if (!reshaped) {
        // The aspect-kept size, which single precision may leave one short.
        const float scale = static_cast<float>(edge) / static_cast<float>(image.width);
        width = static_cast<int32_t>(static_cast<float>(image.width) * scale);
        height = static_cast<int32_t>(static_cast<float>(image.height) * scale);
        if (width != edge || height != edge) width = height = edge;
    }
    return Resample(path, image, width, height, pixels, workspace.resample, run);
}

size_t HalveTile(std::vector<uint8_t>&& tile, int32_t edge, std::vector<uint8_t>& halved,
                 ResampleWorkspace& workspace) {
    // The buffer is taken over and freed on return, even when halving fails. Moving it before
    // halved is cleared also keeps the pixels if both arguments are the same vector.
    std::vector<uint8_t> source = std::move(tile);
    halved.clear();
    const auto half = static_cast<int32_t>(static_cast<float>(edge) * 0.5f);
    // An edge of 1 gives 0.5, cut to 0 and refused; an edge of 5 gives 2. ResampleLinearLight
    // itself refuses a tile with too few bytes.
    if (half < 1 || !ResampleLinearLight(source, edge, edge, half, half, halved, workspace)) return 0;
    return halved.size();
}

size_t HalveTile(std::vector<uint8_t>&& tile, int32_t edge, std::vector<uint8_t>& halved) {
    ResampleWorkspace workspace;
    return HalveTile(std::move(tile), edge, halved, workspace);
}

}  // namespace kestrel::landsmith
