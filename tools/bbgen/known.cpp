#include "known.h"

#include "bitbase/file.h"
#include "bitbase/probe.h"
#include "board/gen.h"

void Known_Values::add(int id, std::span<const std::uint8_t> file) {
  auto table = std::make_unique<Value_Table>(bb_size(id));
  // Runs are laid down a word at a time: a run of value v fills its part of
  // a word with the pattern v v v ... in one step.
  static constexpr std::uint64_t Pattern[3] = {0, 0x5555555555555555ULL, 0xAAAAAAAAAAAAAAAAULL};
  std::uint64_t i = 0, word = 0;
  for (std::uint8_t byte : file) {
    std::uint64_t end = i + Code_Run[byte];
    std::uint64_t pattern = Pattern[Code_Value[byte]];
    while (i < end) {
      std::uint64_t take = std::min<std::uint64_t>(end - i, 32 - i % 32);
      std::uint64_t mask = take == 32 ? ~0ULL : ((std::uint64_t{1} << 2 * take) - 1) << 2 * (i % 32);
      word |= pattern & mask;
      i += take;
      if (i % 32 == 0) {
        table->set_word(i / 32 - 1, word);
        word = 0;
      }
    }
  }
  if (i % 32) table->set_word(i / 32, word);
  tables_[id] = std::move(table);
}

int Known_Values::probe_quiet(const Board& pos) const {
  int id = bb_material(pos);
  if (!bb_own_has_piece(id)) return BB_Loss;
  if (!bb_opp_has_piece(id)) return BB_Win;
  return tables_[id]->get(bb_index(id, pos));
}

int Known_Values::probe(const Board& pos) const {
  List list;
  gen_captures(list, pos);
  if (list.size() == 0) return probe_quiet(pos);
  BB_Value result = BB_Loss;
  for (int i = 0; i < list.size() && result != BB_Win; ++i)
    result = bb_better(result, bb_flip(BB_Value(probe(pos.after(list.move(i))))));
  return result;
}
