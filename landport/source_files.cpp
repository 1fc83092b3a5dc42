#include "landport/source_files.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cctype>
#include <cstdint>
#include <memory>
#include <vector>

#include <cpl_conv.h>
#include <cpl_minixml.h>
#include <cpl_string.h>

#include "core/file_system.h"
#include "landport/number_text.h"
#include "os/platform_files.h"
#include "os/read_only_file.h"

namespace kestrel::landport {
namespace {

// A VRT larger than this is no mosaic description a user wrote or built.
constexpr int64_t kLargestVrtBytes = int64_t{256} << 20;
// How deep VRTs may name VRTs.
constexpr int kDeepestVrt = 16;

// GDAL's own file systems that read a local file underneath (archives, a
// part of a file) or nothing outside the process.
constexpr const char* kArchiveSystems[] = {"/vsizip/", "/vsigzip/", "/vsitar/", "/vsi7z/", "/vsirar/"};

std::string Slashed(std::string name) {
    std::replace(name.begin(), name.end(), '\\', '/');
    return name;
}

bool StartsWith(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

const char* const kNotRegular = ": landport reads only regular files";

class SourceWalk {
public:
    explicit SourceWalk(const SourceAccess& access) : access_(access) {}

    // A name as a dataset is named (the source itself, a VRT's source).
    // namedBy: the VRT that names it, "" for the source itself.
    bool Dataset(const std::string& name, const std::string& namedBy, std::string& why);

private:
    bool Local(const std::string& path, const std::string& namedBy, bool folderAllowed, std::string& why);
    bool Beside(const std::string& path, std::string& why);
    bool Vrt(const std::string& path, std::string& why);
    // rawBand: the raw band whose elements these are, if any.
    bool VrtNode(const CPLXMLNode* node, const std::string& folder, const std::string& vrt, const CPLXMLNode* rawBand,
                 std::string& why);
    bool RawLayoutFits(const CPLXMLNode* band, const std::string& file, const std::string& vrt, std::string& why);

    std::array<int64_t, 2> vrtSize_{};  // the VRT being read: its width and height

    // "it" for the source itself, else the name and the VRT that names it.
    static std::string Who(const std::string& name, const std::string& namedBy) {
        return namedBy.empty() ? "it" : name + " (named by " + namedBy + ")";
    }

    const SourceAccess& access_;
    std::vector<std::string> chain_;  // the VRTs being read, outermost first
    std::vector<std::string> done_;   // VRTs already checked whole
};

bool SourceWalk::Dataset(const std::string& name, const std::string& namedBy, std::string& why) {
    const std::string slashed = Slashed(name);
    if (const std::string network = NetworkFileSystemOf(name); !network.empty()) {
        if (access_.allowNetwork) return true;
        why = Who(name, namedBy) + " is read over the network (" + network +
              "): landport reads only local files unless --allow-network is given";
        return false;
    }
    if (StartsWith(slashed, "/vsistdin")) {
        why = Who(name, namedBy) + " is standard input" + kNotRegular;
        return false;
    }
    if (StartsWith(slashed, "/vsimem/")) return true;
    if (StartsWith(slashed, "/vsisubfile/")) {
        const size_t comma = name.find(',');
        return comma == std::string::npos || Dataset(name.substr(comma + 1), namedBy, why);
    }
    for (const char* system : kArchiveSystems) {
        if (!StartsWith(slashed, system)) continue;
        std::string rest = name.substr(std::char_traits<char>::length(system));
        if (StartsWith(Slashed(rest), "/vsi")) return Dataset(rest, namedBy, why);
        if (!rest.empty() && rest[0] == '{') {
            const size_t close = rest.find('}');
            return Local(rest.substr(1, close == std::string::npos ? std::string::npos : close - 1), namedBy, false,
                         why);
        }
        // The archive is the first part of the path that is no folder.
        for (size_t i = 1; i <= rest.size(); ++i) {
            if (i < rest.size() && rest[i] != '/' && rest[i] != '\\') continue;
            const std::string part = rest.substr(0, i);
            const FileKind kind = KindOfFile(part);
            if (kind != FileKind::kMissing && kind != FileKind::kFolder) return Local(part, namedBy, false, why);
        }
        return true;  // GDAL says it is missing
    }
    if (StartsWith(slashed, "/vsi")) {
        // A file system of GDAL's that reads neither a plain local file nor
        // an archive of one (/vsicrypt/, /vsisparse/, a plugin's).
        if (access_.allowNetwork) return true;
        why = Who(name, namedBy) + " is read through GDAL's " + slashed.substr(0, slashed.find('/', 1) + 1) +
              " file system: landport reads only local files unless --allow-network is given";
        return false;
    }
    if (StartsWith(Lower(slashed), "vrt://")) {
        const std::string path = name.substr(6, name.find('?') == std::string::npos ? std::string::npos
                                                                                      : name.find('?') - 6);
        return Dataset(path, namedBy, why);
    }
    // A driver's connection string: the file comes first
    // ("NETCDF:file.nc:band") or last ("GTIFF_DIR:2:file.tif"), and may
    // hold colons itself (C:\maps\file.tif); every run of its parts
    // between colons that names something is checked as a file (a part
    // that happens to name another file must not hide the one read).
    if (KindOfFile(name) == FileKind::kMissing) {
        const size_t colon = name.find(':');
        if (colon != std::string::npos && colon > 1) {
            std::string rest = name.substr(colon + 1);
            rest.erase(std::remove(rest.begin(), rest.end(), '"'), rest.end());
            std::vector<size_t> cuts = {0};
            for (size_t i = 0; i < rest.size(); ++i) {
                if (rest[i] == ':') cuts.push_back(i);
            }
            cuts.push_back(rest.size());
            for (size_t first = 0; first + 1 < cuts.size(); ++first) {
                const size_t start = first == 0 ? 0 : cuts[first] + 1;
                for (size_t last = first + 1; last < cuts.size(); ++last) {
                    const std::string part = rest.substr(start, cuts[last] - start);
                    if (!part.empty() && KindOfFile(part) != FileKind::kMissing &&
                        !Local(part, namedBy, true, why)) {
                        return false;
                    }
                }
            }
        }
        return true;  // GDAL tells what is missing
    }
    return Local(name, namedBy, true, why);
}

bool SourceWalk::Local(const std::string& path, const std::string& namedBy, bool folderAllowed, std::string& why) {
    const FileKind kind = KindOfFile(path);
    if (kind == FileKind::kMissing) return true;
    if (kind == FileKind::kFolder && folderAllowed) {
        // A format that is a folder of files (an Arc/Info binary grid): the
        // files in it are read.
        for (const std::string& entry : platform::FolderEntries(path)) {
            const std::string inside = JoinPath(path, entry);
            const FileKind entryKind = KindOfFile(inside);
            if (entryKind != FileKind::kRegular && entryKind != FileKind::kFolder && entryKind != FileKind::kMissing) {
                why = inside + " (in " + (namedBy.empty() ? std::string("it") : path) + ") is " +
                      FileKindText(entryKind) + kNotRegular;
                return false;
            }
        }
        return true;
    }
    if (kind != FileKind::kRegular) {
        why = Who(path, namedBy) + " is " + FileKindText(kind) + kNotRegular;
        return false;
    }
    return Vrt(path, why) && Beside(path, why);
}

// The files GDAL reads with a raster sit beside it under its stem:
// NAME.aux.xml, STEM.hdr, STEM.prj, STEM.tfw, NAME.ovr, ...
bool SourceWalk::Beside(const std::string& path, std::string& why) {
    const std::string name = FileNameOf(path);
    const std::string stem = Lower(name.substr(0, name.rfind('.')));
    const std::string folder = FolderOf(path);
    for (const std::string& entry : platform::FolderEntries(folder == "." ? "" : folder)) {
        const std::string lower = Lower(entry);
        if (lower == Lower(name) || !StartsWith(lower, stem + ".")) continue;
        const std::string beside = folder == "." ? entry : JoinPath(folder, entry);
        const FileKind kind = KindOfFile(beside);
        if (kind == FileKind::kRegular || kind == FileKind::kFolder || kind == FileKind::kMissing) continue;
        why = beside + ", beside " + path + " and read with it, is " + FileKindText(kind) + kNotRegular;
        return false;
    }
    return true;
}

bool SourceWalk::Vrt(const std::string& path, std::string& why) {
    // GDAL knows a VRT, and the description of a web service, by its root
    // element near the start.
    std::vector<uint8_t> head(static_cast<size_t>(std::clamp<int64_t>(GetFileSize(path), 0, 1024)));
    if (head.empty() || !ReadFileRange(path, 0, head)) return true;
    const std::string start(head.begin(), head.end());
    for (const char* service : {"<GDAL_WMS", "<GDAL_WMTS", "<WCS_GDAL", "<GDAL_WCS"}) {
        if (start.find(service) == std::string::npos || access_.allowNetwork) continue;
        why = path + " describes a web service (" + std::string(service + 1) +
              "), read over the network: landport reads only local files unless --allow-network is given";
        return false;
    }
    if (start.find("<VRTDataset") == std::string::npos) return true;

    const std::string canonical = platform::CanonicalPath(path).value_or(path);
    if (std::find(done_.begin(), done_.end(), canonical) != done_.end()) return true;
    if (std::find(chain_.begin(), chain_.end(), canonical) != chain_.end()) {
        why = path + " names itself" + (chain_.size() > 1 ? " through " + chain_.back() : std::string()) +
              ": a VRT cannot be its own source";
        return false;
    }
    if (static_cast<int>(chain_.size()) >= kDeepestVrt) {
        why = path + " is named by VRTs " + std::to_string(kDeepestVrt) + " deep: too deep to read";
        return false;
    }
    std::vector<uint8_t> bytes;
    int error = 0;
    if (!ReadWholeFile(path, bytes, kLargestVrtBytes, &error)) {
        why = path + ": the VRT cannot be read (" + FileErrorText(error) + ")";
        return false;
    }
    const std::string text(bytes.begin(), bytes.end());
    const std::unique_ptr<CPLXMLNode, decltype(&CPLDestroyXMLNode)> root(CPLParseXMLString(text.c_str()),
                                                                        &CPLDestroyXMLNode);
    if (!root) return true;  // GDAL says what is wrong with it
    chain_.push_back(canonical);
    const std::string folder = FolderOf(path);
    const CPLXMLNode* dataset = CPLGetXMLNode(root.get(), "=VRTDataset");
    const std::array<int64_t, 2> outer = vrtSize_;
    vrtSize_ = {dataset ? std::atoll(CPLGetXMLValue(dataset, "rasterXSize", "0")) : 0,
                dataset ? std::atoll(CPLGetXMLValue(dataset, "rasterYSize", "0")) : 0};
    const bool readable = VrtNode(root.get(), folder == "." ? "" : folder, path, nullptr, why);
    vrtSize_ = outer;
    chain_.pop_back();
    if (readable) done_.push_back(canonical);
    return readable;
}

bool SourceWalk::VrtNode(const CPLXMLNode* node, const std::string& folder, const std::string& vrt,
                         const CPLXMLNode* rawBand, std::string& why) {
    for (const CPLXMLNode* child = node; child != nullptr; child = child->psNext) {
        if (child->eType != CXT_Element) continue;
        const std::string element = child->pszValue;
        if (element == "SourceFilename" || element == "SourceDataset") {
            const char* named = CPLGetXMLValue(child, nullptr, "");
            const bool relative = CPLTestBool(CPLGetXMLValue(child, "relativeToVRT", "0"));
            const std::string name =
                relative && NetworkFileSystemOf(named).empty() ? CPLProjectRelativeFilename(folder.c_str(), named)
                                                               : std::string(named);
            // A raw band's file is read byte by byte: a file, never a folder.
            const bool plainFile =
                rawBand != nullptr && !StartsWith(Slashed(name), "/vsi") && NetworkFileSystemOf(name).empty();
            if (plainFile ? !Local(name, vrt, false, why) : !Dataset(name, vrt, why)) return false;
            if (plainFile && !RawLayoutFits(rawBand, name, vrt, why)) return false;
            continue;
        }
        const bool raw = element == "VRTRasterBand" &&
                         std::string(CPLGetXMLValue(child, "subClass", "")) == "VRTRawRasterBand";
        if (child->psChild != nullptr && !VrtNode(child->psChild, folder, vrt, raw ? child : rawBand, why)) {
            return false;
        }
    }
    return true;
}

// A raw band reads its file at the offsets of its layout; GDAL reads a file
// shorter than that as zeros past its end, which are no heights.
bool SourceWalk::RawLayoutFits(const CPLXMLNode* band, const std::string& file, const std::string& vrt,
                               std::string& why) {
    const int64_t width = vrtSize_[0], height = vrtSize_[1];
    const int64_t cellBytes = GDALGetDataTypeSizeBytes(GDALGetDataTypeByName(CPLGetXMLValue(band, "dataType", "Byte")));
    if (width <= 0 || height <= 0 || cellBytes <= 0) return true;
    const int64_t pixel = std::atoll(CPLGetXMLValue(band, "PixelOffset", std::to_string(cellBytes).c_str()));
    const int64_t line = std::atoll(CPLGetXMLValue(band, "LineOffset", std::to_string(pixel * width).c_str()));
    const int64_t start = std::atoll(CPLGetXMLValue(band, "ImageOffset", "0"));
    // Rows may run backwards from the image offset (Landtweak's files, south
    // row first): the last byte read is the furthest forward.
    const double needed = static_cast<double>(start) +
                          std::max(0.0, static_cast<double>(height - 1) * static_cast<double>(line)) +
                          std::max(0.0, static_cast<double>(width - 1) * static_cast<double>(pixel)) +
                          static_cast<double>(cellBytes);
    const int64_t size = GetFileSize(file);
    if (size < 0 || static_cast<double>(size) >= needed) return true;
    why = file + " (the raw band of " + vrt + ") holds " + Grouped(size) + " bytes, fewer than the " +
          Grouped(static_cast<int64_t>(needed)) + " its band reads: a raw band's file holds every cell";
    return false;
}

}  // namespace

std::string NetworkFileSystemOf(const std::string& name) {
    const std::string slashed = Slashed(name);
    static const char* const kNetworkSystems[] = {"vsicurl", "vsis3", "vsigs", "vsiaz", "vsiadls", "vsioss",
                                                  "vsiswift", "vsihdfs", "vsiwebhdfs"};
    // Anywhere in the name: an archive on the network is read over it too.
    for (size_t at = slashed.find("/vsi"); at != std::string::npos; at = slashed.find("/vsi", at + 1)) {
        const std::string rest = slashed.substr(at + 1);
        for (const char* system : kNetworkSystems) {
            const std::string prefix = system;
            if (!StartsWith(rest, prefix)) continue;
            const char after = rest.size() > prefix.size() ? rest[prefix.size()] : '\0';
            if (after == '/' || after == '?' || after == '_') {
                return "/" + rest.substr(0, rest.find_first_of("/?", prefix.size())) + "/";
            }
        }
    }
    // A URL, as such or inside a driver's connection string (WMS:http://...);
    // vrt:// names a local VRT.  Looked for in the name as given: a Windows
    // path after a colon ("NETCDF:\\server\share\dem.nc") is no URL.
    const std::string lower = Lower(name);
    // Drivers that reach a service or a database server on their own, from
    // credentials in the environment ("EEDAI:projects/...", "PG:dbname=...").
    static const char* const kNetworkDrivers[] = {"eedai:", "eeda:", "plmosaic:", "plscenes:", "daas:", "ngw:",
                                                  "pg:",    "wcs:",  "wms:",     "wmts:",     "ogcapi:"};
    for (const char* driver : kNetworkDrivers) {
        if (StartsWith(lower, driver)) return slashed.substr(0, std::char_traits<char>::length(driver));
    }
    for (size_t at = lower.find("://"); at != std::string::npos; at = lower.find("://", at + 1)) {
        size_t start = at;
        while (start > 0 && std::isalpha(static_cast<unsigned char>(lower[start - 1]))) --start;
        const std::string scheme = lower.substr(start, at - start);
        if (!scheme.empty() && scheme != "vrt" && scheme != "file") return scheme + "://";
    }
    return {};
}

bool SourceFilesReadable(const std::string& name, const SourceAccess& access, std::string& why) {
    SourceWalk walk(access);
    return walk.Dataset(name, "", why);
}

Dataset OpenSource(const std::string& name, const SourceAccess& access, std::string& why) {
    if (!SourceFilesReadable(name, access, why)) return {};
    Dataset dataset = OpenRaster(name);
    if (!dataset) {
        why = "GDAL cannot read it" + (LastGdalError().empty() ? std::string() : " (" + LastGdalError() + ")");
    }
    return dataset;
}

}  // namespace kestrel::landport
