#pragma once

// CaptureHistory serves both methods' records, so it lives in study/ with the occasions,
// estimates and exports; this header keeps the name it is known by here.
#include "study/CaptureHistory.h"
