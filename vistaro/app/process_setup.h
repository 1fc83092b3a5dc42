// What each platform does first in a viewer process, and which SDL video
// driver draws without a screen there (process_setup_posix.cpp,
// process_setup_windows.cpp).
#pragma once

namespace kestrel::vistaro {

// POSIX: keeps freed memory in the process: handing it back to the kernel
// every frame and faulting it in again costs most of the frame rate.
// Windows: the viewer is a windowed program, which gets no console; when it
// was started from one and its standard error leads nowhere, standard error
// is connected to that console so that its messages still appear there.
void PrepareProcess();

// The SDL video driver the snapshot program draws with when SDL_VIDEODRIVER
// names none; empty where the native driver has to serve.
extern const char* const kHeadlessVideoDriver;

}  // namespace kestrel::vistaro
