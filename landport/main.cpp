/*
 * Starts landport and returns its exit status to the system.
 */
#include "landport/landport_main.h"

int main(int argc, char** argv) { return kestrel::landport::LandportMain(argc, argv); }
