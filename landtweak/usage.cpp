#include "landtweak/usage.h"

#include "core/console.h"

namespace kestrel::landtweak {

// The full help text is not written yet; only its synopsis is printed.
void PrintUsage() {
    PrintColored(15, "Usage:\n");
    PrintColored(15, "-------\n");
    PrintColored(15, "Landtweak.exe ");
    PrintColored(14, "-[COMMAND(s)] ");
    PrintColored(8, "%%[TERRAIN_DIR] ");
    PrintColored(11, "*[OUT_DIR] ");
    PrintColored(10, "~[IN_DIR] ");
    PrintColored(13, "+[ELV_FILE]\n");
    PrintColored(12, "               $[IN_TGA] ");
    PrintColored(3, "=[FILE_COMP(s)] ");
    PrintColored(2, "#[LOD(s)] ");
    PrintColored(6, "@[ELV_METHOD] ");
    PrintColored(7, "![MAX_PHI]\n\n");
    PrintColored(15, "Press any key to exit...");
    WaitForKey();
}

}  // namespace kestrel::landtweak
