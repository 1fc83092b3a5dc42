// Landsmith's usage text.
#pragma once

namespace kestrel::landsmith {

// Prints the usage text and waits for one key press.
void PrintUsage();

}  // namespace kestrel::landsmith
