#include "board/pos.h"
