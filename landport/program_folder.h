// Where PROJ's database is found for the program: on Windows the folder
// "proj" beside landport.exe (the zip carries it there), never a path of the
// machine that built it; elsewhere "" (the system's PROJ knows its own).
#pragma once

#include <string>

namespace kestrel::landport {

std::string BundledProjFolder();

}  // namespace kestrel::landport
