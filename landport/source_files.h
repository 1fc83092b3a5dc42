// The files a source raster is read from, checked before GDAL opens any of
// them: only regular files are read (a named pipe waits for ever, a device
// reads without end), the files a VRT names are held to the same rule at
// every depth, and network file systems are read only when the user asks.
#pragma once

#include <string>

#include "landport/gdal_library.h"

namespace kestrel::landport {

struct SourceAccess {
    bool allowNetwork = false;  // --allow-network: /vsicurl/, /vsis3/, URLs, ...
};

// The GDAL file system a name is read through when it is one of the
// network's ("/vsicurl/", "/vsis3/", a URL's "https://", ...), else "".
std::string NetworkFileSystemOf(const std::string& name);

// Checks name and everything GDAL would read with it: the file itself, the
// files beside it that share its stem (.aux.xml, .hdr, .prj, ...), and for
// a VRT each file it names, recursively.  False with why, which names the
// offending file and the reason.
bool SourceFilesReadable(const std::string& name, const SourceAccess& access, std::string& why);

// SourceFilesReadable, then GDAL's OpenRaster; empty with why ("GDAL cannot
// read it (...)" or the refusal) when either fails.
Dataset OpenSource(const std::string& name, const SourceAccess& access, std::string& why);

}  // namespace kestrel::landport
