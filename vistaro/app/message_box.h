// Error reports: every text goes to standard error, then to a message box
// with an OK button, unless VISTARO_NO_DIALOGS is set or no box can be shown;
// the call never waits in those cases.
#pragma once

#include <string>

struct SDL_Window;

namespace kestrel::vistaro {

void ShowErrorBox(const std::string& caption, const std::string& text, SDL_Window* owner = nullptr);

}  // namespace kestrel::vistaro
