#include "zq_motion/character/renderer.h"

#include <gtest/gtest.h>
