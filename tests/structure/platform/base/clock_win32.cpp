// A backend may include the platform.
#include <windows.h>
