// An include of a folder that is no subsystem (test code, tools).
#include "tests/fakes/fake_tick_source.h"
