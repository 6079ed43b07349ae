/*
 * Loads run-length-coded bitbase files and looks up single entries in them without unpacking.
 * bb_load() calls bb_read() for the bytes, which bb_decode() checks and indexes; bb_lookup() then
 * searches that index and walks the codes of one block. init_run_lengths() and init_binomial()
 * must run before any load, since the code tables and bb_size() depend on them.
 */
#include "bitbase/file.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iostream>

#include "base/data_file.h"

std::uint32_t Run_Lengths[BB_Run_Codes];
std::uint32_t Code_Run[256];
std::uint32_t Code_Value[256];
BB_File BB_Files[BB_Materials];

void init_run_lengths() {
  for (int i = 0; i < BB_Run_Codes; ++i) Run_Lengths[i] = std::uint32_t(std::floor(std::pow(1.2, i) + 0.5));
  for (int b = 0; b < 256; ++b) {
    // Byte 255 would index Run_Lengths[85], one past its end. As an example, byte 20 has run index
    // 6, so it stands for round(1.2 ^ 6) = 3 entries of value 2, a win.
    Code_Run[b] = b == BB_Bad_Code ? 0 : Run_Lengths[b / 3];
    Code_Value[b] = b % 3;
  }
}

std::optional<std::string> bb_decode(BB_File& file, int id, std::vector<std::uint8_t> data,
                                     const std::string& path) {
  std::uint32_t size = bb_size(id);
  std::vector<std::uint32_t> blocks;
  blocks.reserve((data.size() + BB_Block_Bytes - 1) / BB_Block_Bytes + 1);
  // Summed in 64 bits so that a damaged file cannot wrap round to the right total.
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < data.size(); ++i) {
    if (data[i] == BB_Bad_Code)
      return "invalid code byte 255 at offset " + std::to_string(i) + ": " + path;
    // The cast loses bits only once the total exceeds 32 bits, and such data fails the size
    // comparison below.
    if (i % BB_Block_Bytes == 0) blocks.push_back(std::uint32_t(total));
    total += Code_Run[data[i]];
  }
  if (total != size)
    return "unmatched uncompressed size: " + path + ": " + std::to_string(size) + " -> " + std::to_string(total);
  blocks.push_back(size);
  // `file` is written only after all checks, so a failed decode leaves it as it was.
  file.id = id;
  file.size = size;
  file.data = std::move(data);
  file.blocks = std::move(blocks);
  return std::nullopt;
}

std::optional<std::string> bb_read(BB_File& file, int id, const std::string& dir) {
  std::string path = dir + bb_file_name(id);
  // Every code byte stands for at least one entry, so a valid file has at
  // most as many bytes as entries.
  if (auto problem = data_file_problem(path, bb_size(id))) return problem;
  std::ifstream in(path, std::ios::binary);
  if (!in) return "unable to open file \"" + path + "\"";
  in.seekg(0, std::ios::end);
  std::streamoff length = in.tellg();
  if (length < 0) return "unable to read file \"" + path + "\"";
  in.seekg(0, std::ios::beg);
  std::vector<std::uint8_t> data(std::size_t(length), 0);
  in.read(reinterpret_cast<char*>(data.data()), length);
  return bb_decode(file, id, std::move(data), path);
}

void bb_load(int id, const std::string& dir) {
  if (auto error = bb_read(BB_Files[id], id, dir)) {
    std::cerr << *error << std::endl;
    std::exit(1);
  }
}

int bb_lookup(const BB_File& file, std::uint32_t index) {
  // Also answers for a material that is not loaded: its size is 0 and its block list empty, so
  // blocks.size() - 1 below would wrap.
  if (index >= file.size) return 3;
  const std::vector<std::uint32_t>& blocks = file.blocks;
  std::size_t low = 0, high = blocks.size() - 1;
  while (low < high) {
    // Rounds up because `low = mid` must make progress: with low 3 and high 4, rounding down would
    // repeat 3 forever.
    std::size_t mid = (low + high + 1) / 2;
    if (index < blocks[mid]) high = mid - 1;
    else low = mid;
  }
  std::uint32_t remaining = index - blocks[low];
  const std::uint8_t* byte = file.data.data() + low * BB_Block_Bytes;
  const std::uint8_t* end = file.data.data() + file.data.size();
  // With runs of 3 and 1 at the block start, a remainder of 3 skips the first byte and stops at
  // the second with 0 left.
  while (byte < end && remaining >= Code_Run[*byte]) {
    remaining -= Code_Run[*byte];
    ++byte;
  }
  return byte < end ? int(Code_Value[*byte]) : 3;
}
