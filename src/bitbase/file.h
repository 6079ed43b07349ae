// Bitbase files: one run-length-coded stream per material, in index order.
// Code byte b stands for Run_Length[b] consecutive entries of value b % 3
// (0 draw, 1 loss, 2 win, for the side to move); byte 255 has no meaning.
// Files are kept compressed in memory and decoded one entry at a time through
// a block index that records the entry count before every 256th byte.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bitbase/index.h"

inline const std::string BB_Dir = "data/bb/";
inline constexpr int BB_Block_Bytes = 256;
inline constexpr int BB_Run_Codes = 85;  // run lengths round(1.2 ^ i), i = 0..84
inline constexpr std::uint8_t BB_Bad_Code = 255;

// Filled by init_run_lengths.
extern std::uint32_t Run_Lengths[BB_Run_Codes];
extern std::uint32_t Code_Run[256];
extern std::uint32_t Code_Value[256];
void init_run_lengths();

struct BB_File {
  int id = 0;
  std::uint32_t size = 0;           // entries the file encodes
  std::vector<std::uint8_t> data;   // the file's bytes
  std::vector<std::uint32_t> blocks;  // entries before each block, then size
};

// Loaded materials, indexed by material id; empty when not loaded.
extern BB_File BB_Files[BB_Materials];

// Checks `data` as the file of material `id` and builds its block index.
// Returns the error message (naming `path`) when the bytes are not a valid file.
std::optional<std::string> bb_decode(BB_File& file, int id, std::vector<std::uint8_t> data,
                                     const std::string& path);
// Reads the file of `id` under `dir` into `file`; returns the error message on
// failure, also for a path that is not a regular file of at most as many bytes
// as the material has entries.
std::optional<std::string> bb_read(BB_File& file, int id, const std::string& dir);
// Loads material `id` from `dir` into BB_Files; on failure writes the message
// to standard error and ends the process with exit code 1.
void bb_load(int id, const std::string& dir = BB_Dir);

// The value of entry `index`: 0 draw, 1 loss, 2 win; 3 (unknown) for an index
// outside the file, so that no lookup ever reads beyond the loaded bytes.
int bb_lookup(const BB_File& file, std::uint32_t index);
