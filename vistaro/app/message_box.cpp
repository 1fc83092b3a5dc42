#include "vistaro/app/message_box.h"

#include <SDL.h>

#include <cstdio>

namespace kestrel::vistaro {

void ShowErrorBox(const std::string& caption, const std::string& text, SDL_Window* owner) {
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    std::fflush(stderr);
    // SDL_getenv: on Windows it also sees what SDL_setenv set.
    if (SDL_getenv("VISTARO_NO_DIALOGS")) return;
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption.c_str(), text.c_str(), owner);
}

}  // namespace kestrel::vistaro
