#include "dxp/loop.h"
#include "search/tt.h"
#include "web/page.h"
