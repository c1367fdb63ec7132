#pragma once
#include "layers/frame.h"

// The movie layer: a live copy of a window named by the sender program.
class DCFrame : public Frame {};
