#include "vistaro/app/message_box.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>

namespace kestrel::vistaro {

void ShowErrorBox(const std::string& caption, const std::string& text, SDL_Window* owner) {
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    std::fflush(stderr);
    if (std::getenv("VISTARO_NO_DIALOGS")) return;
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption.c_str(), text.c_str(), owner);
}

}  // namespace kestrel::vistaro
