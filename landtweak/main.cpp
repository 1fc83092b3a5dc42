/*
 * Passes the command line to LandtweakMain and returns its status.
 */
#include "landtweak/landtweak_main.h"

int main(int argc, char** argv) { return kestrel::landtweak::LandtweakMain(argc, argv); }
