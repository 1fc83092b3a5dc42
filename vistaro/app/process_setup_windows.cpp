#include "vistaro/app/process_setup.h"

#include <windows.h>

#include <cstdio>

namespace kestrel::vistaro {

// SDL's offscreen driver has OpenGL only through EGL, which Windows lacks.
const char* const kHeadlessVideoDriver = "";

namespace {

bool LeadsSomewhere(HANDLE handle) {
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

}  // namespace

void PrepareProcess() {
    // A redirection or a pipe given by the starting program is inherited and
    // already behind the C library's stderr.
    if (LeadsSomewhere(GetStdHandle(STD_ERROR_HANDLE))) return;
    // Started from Explorer there is no parent console, and nothing to do.
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
    FILE* reopened = nullptr;
    if (freopen_s(&reopened, "CONOUT$", "w", stderr) == 0) setvbuf(stderr, nullptr, _IONBF, 0);
    if (!LeadsSomewhere(GetStdHandle(STD_OUTPUT_HANDLE))) freopen_s(&reopened, "CONOUT$", "w", stdout);
}

}  // namespace kestrel::vistaro
