#pragma once

#include "zq_raster/raster.h"
