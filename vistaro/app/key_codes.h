// Keys as the viewer names them: SDL scan codes to the keyboard-state codes
// the camera reads, and SDL key symbols to the virtual-key codes of key
// messages (letters in upper case, F1 = 0x70).
#pragma once

#include <SDL_keyboard.h>

#include <cstdint>

namespace kestrel::vistaro {

inline constexpr int kVkReturn = 0x0D;
inline constexpr int kVkEscape = 0x1B;
inline constexpr int kVkF1 = 0x70;
inline constexpr int kVkF11 = 0x7A;

// 0 for keys the state array does not hold.
uint8_t KeyStateCode(SDL_Scancode scancode);
// 0 for keys without a virtual-key code here.
int VirtualKeyCode(SDL_Keycode key);

}  // namespace kestrel::vistaro
