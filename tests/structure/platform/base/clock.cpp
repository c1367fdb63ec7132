// Portable code with a platform header: what the check must refuse.
#include <windows.h>
