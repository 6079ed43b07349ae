/*
 * Turns played games into training samples. read_pdn_file gives finished games, held_out assigns a
 * game to a set, and add_game replays it, resolving each position with quiet_position before
 * Sample_Set::add stores its features. init_training_tables must run before this, and the engine's
 * weights must be loaded, since the quiescence search uses shared engine state.
 */
#include "samples.h"

#include <fstream>
#include <stdexcept>

#include "../match/pdn.h"
#include "base/settings.h"
#include "board/gen.h"
#include "board/notation.h"
#include "board/text.h"
#include "search/parallel.h"
#include "search/records.h"

void init_training_tables() {
  init_board_tables();
  init_keys();
  settings::init();
  // The quiet-position step never probes the bitbases, which the trainer
  // does not load: positions they decide are left out instead.
  search_input.bb_size = 0;
}

// Runs a full-window quiescence search on the first search local and plays its best line on a
// fresh copy; an empty line gives back the position itself.
Pos quiet_position(const Pos& pos) {
  start_search_threads();
  Search_Local& local = search_locals[0];
  local.pos.copy_from(pos);
  local.ply = 0;
  Line line;
  local.quiescence(-Score_Win, Score_Win, line);
  end_search_threads();

  Pos quiet;
  quiet.copy_from(pos);
  for (int i = 0; i < line.size(); ++i) quiet.play(line.move(i));
  return quiet;
}

namespace {

// The right shift the drawish scaling amounts to for a White value of sign v.
std::uint8_t scale_shift_for(const Pos& pos, int v) {
  const int scaled = drawish_scale(v, pos);
  // Unchanged means no shift, half means 1, and any other result is taken as an eighth: for 8000,
  // a scaled 4000 gives 1 and 1000 gives 3.
  return scaled == v ? 0 : scaled == v / 2 ? 1 : 3;
}

}  // namespace

void Sample_Set::add(const Pos& pos, double result) {
  const Feature_List list = list_features(pos);
  entries.insert(entries.end(), list.entries, list.entries + list.count);
  // Pushes the end of this sample, which is the start of the next, so starts is one longer than
  // the other arrays and needs a leading element.
  starts.push_back(std::uint32_t(entries.size()));
  phase.push_back(std::int16_t(list.phase));
  constexpr int Probe = 8000;  // divisible by 8, so the shift is exact
  scale_shift.push_back(std::uint8_t(scale_shift_for(pos, Probe) | scale_shift_for(pos, -Probe) << 4));
  white_result.push_back(float(result));
}

void Sample_Set::append(const Sample_Set& other) {
  // Taken before the insert below. With 10 entries here, the other set's starts 0, 4, 9 become 14
  // and 19; its leading element is skipped.
  const std::uint32_t base = std::uint32_t(entries.size());
  entries.insert(entries.end(), other.entries.begin(), other.entries.end());
  for (std::size_t i = 1; i < other.starts.size(); ++i) starts.push_back(base + other.starts[i]);
  phase.insert(phase.end(), other.phase.begin(), other.phase.end());
  scale_shift.insert(scale_shift.end(), other.scale_shift.begin(), other.scale_shift.end());
  white_result.insert(white_result.end(), other.white_result.begin(), other.white_result.end());
}

// Samples the position before each move, so the one after the last move is not used.
Game_Counts add_game(Sample_Set& set, const Played_Game& game, int bitbase_pieces) {
  Game_Counts counts;
  Pos pos;
  try {
    pos.init_fen(game.fen);
  } catch (const Bad_Input&) {
    throw std::runtime_error("bad FEN \"" + game.fen + "\"");
  }
  for (const std::string& text : game.moves) {
    ++counts.positions;
    const Pos quiet = quiet_position(pos);
    if (quiet.piece_count() <= bitbase_pieces || !quiet.has_pieces(White) || !quiet.has_pieces(Black)) {
      ++counts.skipped;
    } else {
      set.add(quiet, game.white_result);
      ++counts.kept;
    }
    // The game goes on from the played position, not from the quiet one.
    pos.play(parse_game_move(text, pos));
  }
  return counts;
}

bool held_out(const Played_Game& game, int valid_every) {
  if (valid_every <= 0) return false;
  std::uint64_t hash = 14695981039346656037ull;  // FNV-1a: the same split on every machine
  for (unsigned char c : game.fen) hash = (hash ^ c) * 1099511628211ull;
  return hash % std::uint64_t(valid_every) == 0;
}

std::vector<Played_Game> read_pdn_file(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot open \"" + path + "\"");
  std::vector<match::Pdn_Game> games;
  try {
    games = match::pdn_read(in);
  } catch (const match::Pdn_Error& e) {
    throw std::runtime_error(path + ": " + e.what());
  }
  std::vector<Played_Game> played;
  for (const match::Pdn_Game& g : games) {
    // A game without a result has nothing to learn from.
    if (g.result == "*") continue;
    Played_Game p;
    // Games without a FEN tag share the standard start, so held_out puts them all on the same
    // side.
    p.fen = g.tag("FEN").empty() ? Start_FEN : g.tag("FEN");
    p.moves = g.moves;
    // Any result other than 2-0 or 0-2 counts as a draw.
    p.white_result = g.result == "2-0" ? 1.0 : g.result == "0-2" ? 0.0 : 0.5;
    played.push_back(std::move(p));
  }
  return played;
}
