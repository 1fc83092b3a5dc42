// Building the small OpenGL programs of the device and the text renderer.
#pragma once

#include <epoxy/gl.h>

namespace kestrel::vistaro {

// Compiles and links a vertex and a fragment shader.  Returns the program,
// or 0 (with the compiler's or linker's log on standard error) when either
// step fails; nothing is left allocated then.
GLuint BuildGlProgram(const char* vertexSource, const char* fragmentSource);

}  // namespace kestrel::vistaro
