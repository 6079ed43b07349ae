#include <vector>

#include "board/move.h"
#include "bitbase/probe.h"
