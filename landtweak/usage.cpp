/*
 * Writes the coloured help to the console, section by section, then waits for a key. PrintUsage
 * fixes the order of the sections, and the blank lines between them rely on it, since
 * PrintCommands ends without one and PrintFolders supplies it. A sentence is often split over
 * several PrintColored calls so that a switch mentioned in it gets its own colour. The defaults
 * and ranges in the text are plain literals, so they have to be kept in step by hand with the
 * constants and the code that apply them.
 */
#include "landtweak/usage.h"

#include "console/console.h"

namespace kestrel::landtweak {
namespace {

// Each switch keeps one colour in the synopsis, in its own paragraph and
// wherever another paragraph mentions it.
constexpr int kAttrCommands = 14;    // -
constexpr int kAttrTerrainDir = 8;   // %
constexpr int kAttrOutDir = 11;      // *
constexpr int kAttrInDir = 10;       // ~
constexpr int kAttrElvFile = 13;     // +
constexpr int kAttrInTga = 12;       // $
constexpr int kAttrComponents = 3;   // =
constexpr int kAttrLods = 2;         // #
constexpr int kAttrElvMethod = 6;    // @
constexpr int kAttrMaxPhi = 7;       // !
constexpr int kAttrPlain = 15;

void PrintSynopsis() {
    PrintColored(kAttrPlain, "Usage:\n");
    PrintColored(kAttrPlain, "-------\n");
    PrintColored(kAttrPlain, "Landtweak.exe ");
    PrintColored(kAttrCommands, "-[COMMAND(s)] ");
    // The percent sign is doubled as in printf format text, where "%%" stands for one "%"; the
    // switch itself is a single character.
    PrintColored(kAttrTerrainDir, "%%[TERRAIN_DIR] ");
    PrintColored(kAttrOutDir, "*[OUT_DIR] ");
    PrintColored(kAttrInDir, "~[IN_DIR] ");
    PrintColored(kAttrElvFile, "+[ELV_FILE]\n");
    PrintColored(kAttrInTga, "               $[IN_TGA] ");
    PrintColored(kAttrComponents, "=[FILE_COMP(s)] ");
    PrintColored(kAttrLods, "#[LOD(s)] ");
    PrintColored(kAttrElvMethod, "@[ELV_METHOD] ");
    PrintColored(kAttrMaxPhi, "![MAX_PHI]\n\n");
}

// The letters are described in order of execution, which the order typed does not change: -etr
// runs t, then r, then e. This is the order of the Command enum, so a change there has to be
// repeated here.
void PrintCommands() {
    PrintColored(kAttrCommands, "[COMMAND(s)]: Any letter of these x, t, r, e, n, i.\n");
    PrintColored(kAttrCommands,
                 "Can be used in one argument with any order (e.g. -etr) but the order of \n"
                 "execution is always [x][t][r][e][n][i].\n");

    // Each entry changes colour around (FILE_COMP) and (LOD), so a reader can find the matching
    // switch by colour. The entries that name FILE_COMP are x and r, the two commands that the
    // component switch applies to.
    PrintColored(kAttrCommands, " -x : Extracts terrain components ");
    PrintColored(kAttrComponents, "(FILE_COMP)");
    PrintColored(kAttrCommands, " from terrain files ");
    PrintColored(kAttrLods, "(LOD)");
    PrintColored(kAttrCommands, ".\n");

    PrintColored(kAttrCommands, " -t : Extracts a TARGA Image from terrain files ");
    PrintColored(kAttrLods, "(LOD)");
    // The line break inside the text is followed by six blanks, the width of " -t : ", which set
    // the second row under the description.
    PrintColored(kAttrCommands, " Pal_Offset values, using \n      \"theater.map\"'s palette.\n");

    PrintColored(kAttrCommands, " -r : Imports terrain components ");
    PrintColored(kAttrComponents, "(FILE_COMP)");
    PrintColored(kAttrCommands, " into terrain files ");
    PrintColored(kAttrLods, "(LOD)");
    PrintColored(kAttrCommands, ".\n");

    PrintColored(kAttrCommands, " -e : Imports raw elevation data ");
    PrintColored(kAttrElvFile, "(ELV_FILE)");
    PrintColored(kAttrCommands, " into terrain files ");
    PrintColored(kAttrLods, "(LOD)");
    PrintColored(kAttrCommands, ".\n");

    PrintColored(kAttrCommands, " -m : Generates THEATER.MEA file from L0 elevation data.\n");

    PrintColored(kAttrCommands, " -n : Fixes the Normals for terrain files ");
    PrintColored(kAttrLods, "(LOD)");
    PrintColored(kAttrCommands, ".\n");

    PrintColored(kAttrCommands, " -i : Imports a TARGA Image into terrain files ");
    PrintColored(kAttrLods, "(LOD)");
    PrintColored(kAttrCommands, " Pal_Offset values, and\n      changes \"theater.map\"'s palette.\n");
}

void PrintFolders() {
    PrintColored(kAttrTerrainDir, "\n");
    PrintColored(kAttrTerrainDir,
                 "%%[TERRAIN_DIR]: Specifies the terrain directory to be used to read or write to\n"
                 "Theater.Lx/Theater.Ox/Theater.map files. It is required by");
    PrintColored(kAttrCommands, " all commands");
    PrintColored(kAttrTerrainDir,
                 "\nbut if it is ommited, the current theater's terrain dir of a Kestrel 4\n"
                 "installation will be used. If there is not a Kestrel 4 installation availiable\n"
                 "(and a path is not specified) an error will occur.\n");
    PrintColored(kAttrTerrainDir, "\n");

    PrintColored(kAttrOutDir, "*[OUT_DIR]: Specifies a directory for output for the ");
    PrintColored(kAttrCommands, "[x][t]");
    PrintColored(kAttrOutDir,
                 " commands. If \n"
                 "ommited while these commands are specified, the current directory (the one that\n"
                 "Landtweak was launched from) will be used.\n");
    PrintColored(kAttrTerrainDir, "\n");

    PrintColored(kAttrInDir, "~[IN_DIR]: Specifies a directory for input for the ");
    PrintColored(kAttrCommands, "[r]");
    PrintColored(kAttrInDir,
                 " command which contains\n"
                 "the required files to import. If ommited while this command is specified, the\n"
                 "current directory (the one that Landtweak was launched from) will be used.\n");
    // The extension is the identifier and the level with nothing between them: elevations of LOD 0
    // are in Theater.e0, and Theater.1x2 is identifier 1x with level 2. Three identifiers have two
    // characters here, while the FILE_COMP switch takes single characters only.
    PrintColored(kAttrInDir,
                 "The files to be imported must be named like \"Theater.(#)#&\" where # is the\n"
                 "file type identifier (can be t, e, p, 1x, 2x or xx) and & is the LOD number\n"
                 "(can be 0, 1, 2, 3, 4 or 5). For instance, the file Theater.1x2 contains theta\n"
                 "values for LOD 2. See Readme.txt for details\n");
    PrintColored(kAttrInDir, "\n");
}

void PrintInputFiles() {
    // The row breaks are counted by hand across the coloured pieces: this piece, "[e]" and the
    // next one up to its break make 50 + 3 + 26 = 79 characters. A change of wording in one piece
    // can push the row past 80 columns and calls for new breaks.
    PrintColored(kAttrElvFile, "+[ELV_FILE]: Specifies a file to be used with the ");
    PrintColored(kAttrCommands, "[e]");
    // Seg*16*4 is the side of the level-0 grid. For 64 segments that is 4096, giving 4096 * 4096 *
    // 2 = 33554432 bytes; for 128 segments the side is 8192 and the size 134217728 bytes.
    PrintColored(kAttrElvFile,
                 " command. If ommited while\n"
                 "this command is specified, an error will occur. This file is just raw data of\n"
                 "elevation contained in the L0 file, starting from the lower-left corner of the\n"
                 "theater. Every elevation record is 2 bytes (short int). The size of this file\n"
                 "must be ((Seg*16*4)^2)*2 where Seg=Theater's Segments (64 or 128). This file is\n"
                 "produced by the ");
    PrintColored(kAttrCommands, "[x]");
    PrintColored(kAttrElvFile, " command along with ");
    PrintColored(kAttrComponents, "[=e]");
    PrintColored(kAttrElvFile, " and ");
    PrintColored(kAttrLods, "[#0]");
    PrintColored(kAttrElvFile, " switches.\n");
    PrintColored(kAttrElvFile, "\n");

    PrintColored(kAttrInTga, "$[IN_TGA]: Specifies a file to be used with the ");
    PrintColored(kAttrCommands, "[i]");
    // For 64 segments the image is 1024 pixels wide and high, for 128 segments 2048. That is a
    // quarter of the level-0 side that the ELV_FILE paragraph gives.
    PrintColored(kAttrInTga,
                 " command. If ommited while\n"
                 "this command is specified, an error will occur. This file is a standard TARGA\n"
                 "file, 8bit indexed with a palette of 256 colors. It must be square, with width\n"
                 "and height equal to Seg*16 where Seg=Theater's Segments (64 or 128), that is\n"
                 "the dimensions of the L2 file. This file is produced by the ");
    PrintColored(kAttrCommands, "[t]");
    PrintColored(kAttrInTga, " command\nalong with the ");
    PrintColored(kAttrLods, "[#2]");
    PrintColored(kAttrInTga, " switch.\n");
    PrintColored(kAttrInTga, "\n");
}

void PrintSelections() {
    PrintColored(kAttrComponents,
                 "=[FILE_COMP(s)]: It can be any of these letters/numbers: t, e, p, x, 1, 2.\n"
                 "This switch can be used with the ");
    PrintColored(kAttrCommands, "[x]");
    PrintColored(kAttrComponents, " and ");
    PrintColored(kAttrCommands, "[r]");
    PrintColored(kAttrComponents,
                 " commands and specifies which\n"
                 "terrain file components will be proccessed. See Readme.txt for details about\n"
                 "the terrain components. When this switch is not present and any of the above\n"
                 "commands are specified, all components will be proccessed (same as =tepx12).\n");
    PrintColored(kAttrComponents, "\n");

    PrintColored(kAttrLods,
                 "#[LOD(s)]: It can be any of these numbers 0, 1, 2, 3, 4, 5. This switch can be\n"
                 "used with ");
    PrintColored(kAttrCommands, "all commands");
    PrintColored(kAttrLods,
                 " and specifies which theater files will be proccessed.\n"
                 "See Readme.txt for details. When this switch is not present, all LOD files will\n"
                 "be proccessed (same as #012345).\n");
    PrintColored(kAttrLods, "\n");

    // The 1 named as the default repeats kDefaultElevationMethod from run_options.h, so both must
    // change together.
    PrintColored(kAttrElvMethod,
                 "@[ELV_METHOD]: It can be only one of the numbers 1, 2, 3. This switch is used\n"
                 "with ");
    PrintColored(kAttrCommands, "[e]");
    PrintColored(kAttrElvMethod,
                 " command and specifies the method to calculate the elevation for every\n"
                 "LOD. The meaning of every number is:\n"
                 "  1:Root Mean Square (RMS) Method.\n"
                 "  2:Simple Mean Method.\n"
                 "  3:Maximum Height Method.\n"
                 "When this switch is not present, while the above command is specified, the Root\n"
                 "Mean Square (RMS) Method will be used (same as @1). See Readme.txt for details.\n");
    PrintColored(kAttrPlain, "\n");

    // Angles are given in hundredths of a radian: the default 52 is 0.52 radians, about 30
    // degrees, and the top value 157 is 1.57, just under a right angle. The 52 repeats
    // kDefaultMaximumPhi from run_options.h.
    PrintColored(kAttrMaxPhi,
                 "![MAX_PHI]: It accepts values between 2 and 157 (inclusive). It represents\n"
                 "the maximum \"phi\" angle in radians*100 and used with ");
    PrintColored(kAttrCommands, "[n]");
    PrintColored(kAttrMaxPhi,
                 " command.\n"
                 "If ommited and the above command is specified, the default value is 52.\n"
                 "See Readme.txt for details.\n");
    PrintColored(kAttrMaxPhi, "\n");
}

void PrintExamples() {
    PrintColored(kAttrPlain, "Examples\n---------\n\n");
    // With no #, @ or ! given, e and n work on all levels, e uses method 1 and n the limit 52.
    PrintColored(kAttrPlain, "Landtweak.exe -en +C:\\Terrain\\Elevation.raw\n");
    PrintColored(kAttrPlain,
                 "Imports the raw elevation data of Elevation.raw into all LODs and fixes their\n"
                 "Normals. As TERRAIN_DIR is not given, the terrain directory of the current\n"
                 "theater of the Kestrel 4 installation is used.\n\n");
    // Backslashes are doubled for the C++ literal and the percent sign for the format text, so the
    // user sees %C:\Kestrel\terrdata\korea\terrain. The =te narrows x alone, as t takes no
    // components.
    PrintColored(kAttrPlain, "Landtweak.exe -xt *C:\\Output %%C:\\Kestrel\\terrdata\\korea\\terrain #23 =te\n");
    PrintColored(kAttrPlain,
                 "Exports the tile and elevation data and a TARGA image of the Pal_Offset values\n"
                 "of LODs 2 and 3 into C:\\Output. The theater data are read from the terrain\n"
                 "directory C:\\Kestrel\\terrdata\\korea\\terrain.\n\n");
}

}  // namespace

void PrintUsage() {
    PrintSynopsis();
    PrintCommands();
    PrintFolders();
    PrintInputFiles();
    PrintSelections();
    PrintExamples();
    // The prompt has no line break, so the cursor waits behind it. PrintUsage returns after the
    // key; leaving the program is up to the caller.
    PrintColored(kAttrPlain, "Press any key to exit...");
    WaitForKey();
}

}  // namespace kestrel::landtweak
