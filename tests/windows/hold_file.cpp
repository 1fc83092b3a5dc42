// Holds a file open as another program (the simulator, an editor) may:
// shared for reading only, so that nobody can replace or delete it, for
// the given number of seconds.  Writes READY_FILE once the file is held.
//
//   hold_file FILE READY_FILE SECONDS
// Exit 0 after holding it, 1 when the file cannot be opened.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: hold_file FILE READY_FILE SECONDS\n");
        return 2;
    }
    const HANDLE held = CreateFileA(argv[1], GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (held == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "hold_file: cannot open %s (error %lu)\n", argv[1], GetLastError());
        return 1;
    }
    if (FILE* ready = std::fopen(argv[2], "w")) std::fclose(ready);
    Sleep(static_cast<DWORD>(std::strtoul(argv[3], nullptr, 10)) * 1000);
    CloseHandle(held);
    return 0;
}
