// Run-length coding of a finished table into the bytes of a bitbase file.
#pragma once

#include <cstdint>
#include <vector>

#include "tables.h"

// Entries holding 3 are never looked up; they join whichever neighbouring run
// keeps the code shortest.
std::vector<std::uint8_t> encode_runs(const Value_Table& values, std::uint32_t size);
