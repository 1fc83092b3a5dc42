// Path text and the simulator's name rule: joining with the length limit,
// the folder and name parts, names compared A to Z without regard to case,
// files found by such names, and absolute paths with links resolved.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace kestrel {

// The longest path the tools accept, in characters.
inline constexpr size_t kMaxPathLength = 259;

// "folder" + separator + "name".
std::string JoinPath(const std::string& folder, const std::string& name);

// Removes one trailing separator, unless the path is the root itself.
std::string RemoveTrailingSeparator(std::string path);

// Finds the file or folder that the path names, matching every component
// that does not exist as spelt without regard to case.  Components that match
// nothing keep their own spelling, so the result is also the right name under
// which to create a new file.
std::string ResolvePath(const std::string& path);

// The folder part of a path ("." when there is none).
std::string FolderOf(const std::string& path);
// The last part of a path, the name a file has in its folder ("" when the
// path ends in a separator).
std::string FileNameOf(const std::string& path);
// True when the names are equal as the simulator compares its file names:
// A to Z without regard to case.
bool EqualIgnoringCase(const std::string& a, const std::string& b);

// The deepest folder that holds both folders (absolute, links resolved);
// "" when they have none in common (two drives).
std::string CommonFolder(const std::string& a, const std::string& b);

// The absolute path of the file at path, with every link resolved (of the
// file too when it exists); nothing when its folder does not exist.
std::optional<std::string> RealPath(const std::string& path);

}  // namespace kestrel
