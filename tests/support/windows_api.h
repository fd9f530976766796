// The Windows API for the tests' Windows counterparts (error codes, share modes); nothing elsewhere.
#pragma once

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX  // no min and max macros: std::min, std::max and Qt's headers stay whole
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#endif
