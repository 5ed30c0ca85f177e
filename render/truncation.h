#pragma once

// The checked truncation moved to the engine, which needs it for the colour queries.
#include <nimbrel/engine/truncation.h>
