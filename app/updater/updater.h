#pragma once

// The updater lives in its own module; start-up and its tests reach it under this name too.
#include "zq_updater/updater.h"
