// The render tests' main: GoogleTest's, ended through EndTestProgram (see
// support/test_platform.h) once the results are printed.
#include <gtest/gtest.h>

#include "support/test_platform.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    kestrel::testing::EndTestProgram(RUN_ALL_TESTS());
}
