// Rotation matrices of the time and Earth-orientation code: the core's kit (common/vec.hpp).
#pragma once

#include "common/vec.hpp"
