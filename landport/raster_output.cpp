#include "landport/raster_output.h"

#include <algorithm>
#include <memory>
#include <random>

#include <cpl_string.h>
#include <cpl_vsi.h>

#include "core/file_system.h"
#include "landport/gdal_library.h"
#include "os/platform_files.h"
#include "os/read_only_file.h"

namespace kestrel::landport {
namespace {

// A fresh folder beside the output, removed with whatever it still holds on
// every way out.
class ScratchFolder {
public:
    ScratchFolder() = default;
    ~ScratchFolder() {
        if (path_.empty()) return;
        for (const std::string& name : platform::FolderEntries(path_)) platform::RemoveFile(JoinPath(path_, name));
        VSIRmdir(path_.c_str());
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    bool Create(const std::string& folder, const std::string& name, std::string& why) {
        std::random_device random;
        for (int attempt = 0; attempt < 8; ++attempt) {
            const std::string candidate = JoinPath(folder, "." + name + ".landport-" +
                                                               std::to_string(platform::ProcessId()) + "-" +
                                                               std::to_string(random() % 1000000));
            if (platform::Inspect(candidate).exists) continue;
            if (VSIMkdir(candidate.c_str(), 0755) == 0) {
                path_ = candidate;
                return true;
            }
            why = "no folder can be made beside it (" + SystemErrorText(errno) + ")";
            return false;
        }
        why = "no fresh folder name beside it";
        return false;
    }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// One file put in place: a new file (staged) over its target, or an old
// sidecar taken away (no staged file).  The old target is kept in the
// scratch folder until every move has been made.
struct Move {
    std::string staged;
    std::string target;
    std::string kept;
    bool existed = false;
};

int MakeMove(const Move& move, bool durable) {
    if (move.staged.empty()) return platform::MoveReplacing(move.target, move.kept, durable);
    if (move.existed) return platform::ReplaceKeepingOld(move.staged, move.target, move.kept);
    return platform::MoveReplacing(move.staged, move.target, durable);
}

// Puts the old target back (a move stopped half-way included).
void UndoMove(const Move& move) {
    if (move.existed) {
        if (platform::Inspect(move.kept).exists) platform::MoveReplacing(move.kept, move.target, true);
    } else if (!move.staged.empty() && !platform::Inspect(move.staged).exists) {
        platform::RemoveFile(move.target);
    }
}

struct StringListFree {
    void operator()(char** list) const { CSLDestroy(list); }
};

}  // namespace

bool WriteRasterSafely(GDALDatasetH source, const std::string& output, const RasterOutputRequest& request,
                       std::string& why) {
    const std::string folder = FolderOf(output);
    const std::string name = FileNameOf(output);
    if (name.empty() || platform::Inspect(output).folder) {
        why = "is a folder";
        return false;
    }
    ScratchFolder scratch;
    if (!scratch.Create(folder, name, why)) return false;

    std::unique_ptr<char*, StringListFree> options;
    for (const std::string& option : request.creationOptions) {
        options.reset(CSLAddString(options.release(), option.c_str()));
    }
    ClearGdalError();
    GDALDatasetH copy = GDALCreateCopy(request.driver, JoinPath(scratch.Path(), name).c_str(), source, FALSE,
                                       options.get(), request.progress, request.progressData);
    if (copy != nullptr) GDALClose(copy);  // writes what is left, sidecars included
    if (copy == nullptr || !LastGdalError().empty()) {
        why = LastGdalError().empty() ? "GDAL could not write it" : LastGdalError();
        return false;
    }

    // Sidecars first, the raster itself last: OUTPUT appears or changes
    // only once all that describes it is in place.
    std::vector<std::string> written = platform::FolderEntries(scratch.Path());
    if (std::find(written.begin(), written.end(), name) == written.end()) {
        why = "GDAL wrote no file of that name";
        return false;
    }
    std::stable_partition(written.begin(), written.end(), [&name](const std::string& file) { return file != name; });
    std::vector<Move> moves;
    for (const std::string& stale : request.staleSidecars) {
        const std::string target = JoinPath(folder, stale);
        if (std::find(written.begin(), written.end(), stale) == written.end() && platform::Inspect(target).regular) {
            moves.push_back({"", target, JoinPath(scratch.Path(), ".old-" + stale), true});
        }
    }
    for (const std::string& file : written) {
        const std::string staged = JoinPath(scratch.Path(), file);
        if (request.flushToDisk) {
            if (const int error = platform::SyncFile(staged); error != 0) {
                why = file + " cannot be flushed to the disk (" + FileErrorText(error) + ")";
                return false;
            }
        }
        const std::string target = JoinPath(folder, file);
        const platform::PathInfo there = platform::Inspect(target);
        if (there.folder) {
            why = target + " is a folder";
            return false;
        }
        moves.push_back({staged, target, JoinPath(scratch.Path(), ".old-" + file), there.exists});
    }

    for (size_t done = 0; done < moves.size(); ++done) {
        if (const int error = MakeMove(moves[done], request.flushToDisk); error != 0) {
            why = moves[done].target + " cannot be replaced (" + FileErrorText(error) + ")";
            for (size_t undo = done + 1; undo-- > 0;) UndoMove(moves[undo]);
            return false;
        }
    }
    if (request.flushToDisk) platform::SyncFolder(folder);
    return true;
}

}  // namespace kestrel::landport
