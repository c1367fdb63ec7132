#pragma once
// A lower folder reaching up: what the check must refuse.
#include "graphics/texture.h"
