// Landtweak's help text.
#pragma once

namespace kestrel::landtweak {

// Prints the full coloured help text and waits for a key.
void PrintUsage();

}  // namespace kestrel::landtweak
