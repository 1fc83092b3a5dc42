#include "landsmith/standalone_far_tiles.h"

#include <cstdio>
#include <optional>

#include "core/file_system.h"
#include "core/theater_files.h"
#include "os/platform_files.h"
#include "os/read_only_file.h"

namespace kestrel::landsmith {
namespace {

// Case is folded as the file names of the simulator are compared: A to Z
// only.
std::string LowerCase(std::string name) {
    for (char& c : name) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return name;
}

// True when the regular file at path holds exactly bytes.
bool Holds(const std::string& path, const std::vector<uint8_t>& bytes) {
    ReadOnlyFile file(path);
    if (!file.IsOpen() || file.Size() != static_cast<int64_t>(bytes.size())) return false;
    std::vector<uint8_t> old(bytes.size());
    return file.ReadAt(0, old) && old == bytes;
}

}  // namespace

std::string TestTileName(int level, const FarTileKey& key, bool night) {
    char name[96];
    std::snprintf(name, sizeof name, "%s%d_%d-%d-%d-%d.dds", night ? "N" : "", level, key.t0, key.t1, key.t2, key.t3);
    return name;
}

void StandaloneFarTileFolder::Open(const std::string& theaterFolder, const RunContext& run) {
    open_ = false;
    run_ = run;
    names_.clear();
    byLowerCase_.clear();
    const std::string given = ResolvePath(FarTileTestFolder(theaterFolder));
    if (!platform::Inspect(given).folder) return;
    const std::optional<std::string> real = platform::CanonicalPath(given);
    if (!real) return;
    folder_ = *real;
    for (std::string& name : platform::FolderEntries(folder_)) {
        const auto [first, added] = byLowerCase_.try_emplace(LowerCase(name), name);
        if (!added && name < first->second) first->second = name;
        names_.insert(std::move(name));
    }
    covered_ = run.staging != nullptr && run.staging->Covers(JoinPath(folder_, TestTileName(3, {}, false)));
    newPermissions_ = platform::DefaultFilePermissions();
    open_ = true;
}

void StandaloneFarTileFolder::Write(const std::string& name, const DdsHeaderBytes& header,
                                    std::span<const uint8_t> blocks) {
    if (!open_) return;
    bytes_.assign(kDdsMagic.begin(), kDdsMagic.end());
    bytes_.insert(bytes_.end(), header.begin(), header.end());
    bytes_.insert(bytes_.end(), blocks.begin(), blocks.end());

    // The old file of that name, as it is spelt in the folder.
    const std::string* old = nullptr;
    if (names_.contains(name)) {
        old = &name;
    } else if (const auto found = byLowerCase_.find(LowerCase(name)); found != byLowerCase_.end()) {
        old = &found->second;
    }
    std::string target = JoinPath(folder_, old != nullptr ? *old : name);
    bool covered = covered_;
    bool exists = false;
    uint32_t permissions = newPermissions_;
    if (old != nullptr) {
        platform::PathInfo info = platform::InspectEntry(target);
        if (info.link) {
            // The file the link leads to is replaced; the link stays.
            const std::optional<std::string> real = RealPath(target);
            if (!real) return;
            target = *real;
            info = platform::Inspect(target);
            covered = run_.staging != nullptr && run_.staging->Covers(target);
        }
        if (info.exists) {
            // Nothing is written over a folder or a device, and an old tile
            // that holds these very bytes already stays as it is.
            if (!info.regular || Holds(target, bytes_)) return;
            // Nor over a file its owner made read-only or another program
            // holds: the tile is left out.
            if (info.readOnly || info.inUse) return;
            exists = true;
            permissions = info.permissions;
        }
    }
    if (!covered) {
        // Outside the commit's reach (a texture folder elsewhere): the tile
        // replaces its old file on its own.
        ReplacingFileWriter writer;
        if (writer.Open(target, run_) && writer.Write(bytes_)) writer.Commit();
        return;
    }
    Stage(target, exists, permissions);
}

void StandaloneFarTileFolder::Stage(const std::string& target, bool targetExists, uint32_t permissions) {
    FileStaging& commit = *run_.staging;
    std::string staged;
    // Named in the journal before it exists; a journal that cannot be
    // written stops the whole run's commit.
    if (!commit.RecordNewFile(target, targetExists, staged)) {
        commit.WriteFailed(commit.Error());
        return;
    }
    platform::NewFile file;
    if (!file.Create(staged, permissions)) return;  // cannot be created: left out
    if (!file.Write(reinterpret_cast<const char*>(bytes_.data()), bytes_.size()) || !file.Close()) {
        // Created but not written (the disk is full): like any file of the
        // run, the commit then replaces nothing.
        const int error = file.Error();
        file.Close();
        platform::RemoveFile(staged);
        commit.WriteFailed(error);
        return;
    }
    hash_.Reset();
    hash_.Update(bytes_);
    commit.Stage(staged, bytes_.size(), hash_.Digest());
}

}  // namespace kestrel::landsmith
