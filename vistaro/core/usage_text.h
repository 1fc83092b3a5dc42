// What the viewer says about its command line: the usage box of a viewer
// given too few arguments, the theater form's syntax under a refusal of its
// options, and the help that lists both forms, all from the same two lines.
#pragma once

#include <string>

namespace kestrel::vistaro {

// The two forms, as the syntax texts show them.
inline constexpr char kGridFormLine[] = " Vistaro.exe [Terrain File] [Texture File]";
inline constexpr char kTheaterFormLine[] = " Vistaro.exe [Theater Folder] [--level N]";

// "Wrong number of arguments. Syntax: \n" and the two-file form.
std::string WrongArgumentsText();
// "Syntax: \n" and the theater form.
std::string TheaterSyntaxText();

// True for an argument that asks for the help: --help, -h, -? or /?.
bool IsHelpRequest(const std::string& argument);

// Both forms, what their arguments are, and the exit codes.
std::string ViewerHelpText();

}  // namespace kestrel::vistaro
