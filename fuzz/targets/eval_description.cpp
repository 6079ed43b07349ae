// The text description of the evaluation weights (made into data/eval by
// orvo-weights): refused with a message, or a full table whose every weight
// fits the 16 bits of the file and is written without error.
#include <sstream>

#include "eval/weights.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::istringstream in(as_text(data, size));
  std::vector<std::int32_t> weights;
  try {
    weights = parse_description(in);
  } catch (const Weights_Error&) {
    return 0;
  }
  check(weights.size() == std::size_t(Weight_Count), "a full table");
  for (std::int32_t w : weights) check(w >= -32768 && w <= 32767, "weights fit 16 bits");
  std::ostringstream out;
  write_weights(out, weights);
  check(out.str().size() == Weights_File_Bytes, "file of the full size");
  return 0;
}
