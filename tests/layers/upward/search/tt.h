#include "bitbase/probe.h"
#include "front/settings.h"
