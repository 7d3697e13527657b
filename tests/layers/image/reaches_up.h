// A picture file that reaches up into the effects: the layer check must refuse it.
#pragma once
#include "effects/turns.h"
