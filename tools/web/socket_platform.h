#pragma once
// The platform's socket calls under one set of names, for socket_io.cpp
// alone: Winsock and POSIX sockets differ in their types, flags and error
// codes, not in the steps the gate takes.
#ifdef _WIN32
#include "tools/web/socket_platform_win32.h"
#else
#include "tools/web/socket_platform_posix.h"
#endif
