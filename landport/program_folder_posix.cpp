/*
 * Names no bundled folder, so StartGdal leaves PROJ's search paths alone.
 */
#include "landport/program_folder.h"

namespace kestrel::landport {

std::string BundledProjFolder() { return {}; }

}  // namespace kestrel::landport
