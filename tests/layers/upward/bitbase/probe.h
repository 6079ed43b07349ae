#include "base/settings.h"
#include "board/pos.h"
#include "eval/score.h"
