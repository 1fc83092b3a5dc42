/*
 * Hands the process arguments to LandsmithMain and returns its exit status.
 */
#include "landsmith/landsmith_main.h"

int main(int argc, char** argv) { return kestrel::landsmith::LandsmithMain(argc, argv); }
