// Moved: the console layer of the tools is console/console.h.
#pragma once
#include "console/console.h"
