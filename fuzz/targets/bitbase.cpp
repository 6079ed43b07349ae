// The bitbase loader and lookup on any bytes, as the file of one of a few
// small materials (chosen by the first byte). An accepted file decodes, entry
// for entry, to the runs its bytes spell; indices beyond it are unknown.
#include <vector>

#include "bitbase/file.h"
#include "bitbase/index.h"
#include "fuzz_check.h"

static const int Materials[] = {
    bb_make_material(0, 0, 1, 1),  // king against king
    bb_make_material(1, 0, 0, 1),  // man against king
    bb_make_material(1, 1, 0, 0),  // man against man
    bb_make_material(0, 1, 1, 0),  // king against man
};

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const int id = Materials[data[0] % std::size(Materials)];
  std::vector<std::uint8_t> bytes(data + 1, data + size);
  BB_File file;
  if (bb_decode(file, id, bytes, "fuzz")) {
    check(file.data.empty() && file.blocks.empty(), "a refused file stays unloaded");
    return 0;
  }
  check(file.size == bb_size(id), "size of the material");
  std::uint32_t index = 0;
  for (std::uint8_t b : bytes) {
    check(b != BB_Bad_Code, "no code byte 255 accepted");
    const std::uint32_t run = Code_Run[b];
    if (run == 0) continue;
    const int value = int(b % 3);
    check(bb_lookup(file, index) == value, "first entry of a run");
    check(bb_lookup(file, index + run - 1) == value, "last entry of a run");
    index += run;
  }
  check(index == file.size, "runs cover the material");
  check(bb_lookup(file, file.size) == 3 && bb_lookup(file, 0xFFFFFFFFu) == 3,
        "indices beyond the file are unknown");
  return 0;
}
