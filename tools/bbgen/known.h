// Values of the materials made before, decoded from their files into packed
// tables, so that the generator looks a child up with one memory access.
#pragma once

#include <memory>
#include <span>

#include "bitbase/index.h"
#include "board/pos.h"
#include "tables.h"

class Known_Values {
 public:
  // Decodes the file bytes of material `id` (checked as a bitbase file before).
  void add(int id, std::span<const std::uint8_t> file);
  void drop(int id) { tables_[id].reset(); }
  bool has(int id) const { return tables_[id] != nullptr; }
  // The table of a known material, entry by entry.
  Value_Table& table(int id) { return *tables_[id]; }
  const Value_Table& table(int id) const { return *tables_[id]; }
  // The exact value of a position whose materials are all known, captures
  // resolved: 0 draw, 1 loss, 2 win for the side to move.
  int probe(const Board& pos) const;

 private:
  int probe_quiet(const Board& pos) const;
  std::unique_ptr<Value_Table> tables_[BB_Materials];
};
