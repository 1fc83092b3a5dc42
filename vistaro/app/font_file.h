// The font file of a face, one implementation per platform
// (font_file_posix.cpp: fontconfig; font_file_windows.cpp: the Windows font
// folder, then DejaVu Sans beside the program).
#pragma once

#include <string>

namespace kestrel::vistaro {

// The font file for a face name, or for DejaVu Sans when the face is not
// installed; empty when neither is found.  The path is UTF-8.
std::string FindFontFile(const std::string& face);

}  // namespace kestrel::vistaro
