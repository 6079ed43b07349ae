// Training positions: the quiet positions reached from the positions of
// played games, their evaluation features and the games' results.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "board/pos.h"
#include "eval/features.h"

// Builds the board tables and the search state the quiet-position step uses.
// Call once before anything below.
void init_training_tables();

// The position at the end of the quiescence search's principal variation
// from `pos`, searched with the loaded weights and without bitbases: the
// position whose static value the search would use. Its side to move has no
// capture (unless it is on the ply limit).
Pos quiet_position(const Pos& pos);

// Samples stored flat: sample i has the feature entries
// entries[starts[i] .. starts[i + 1]).
struct Sample_Set {
  std::vector<std::uint32_t> starts{0};
  std::vector<Feature_List::Entry> entries;
  std::vector<std::int16_t> phase;
  // How the drawish scaling divides a positive (low 4 bits) and a negative
  // (high 4 bits) White value: a shift of 0, 1 or 3.
  std::vector<std::uint8_t> scale_shift;
  std::vector<float> white_result;  // 1 White won, 0.5 draw, 0 Black won

  std::size_t size() const { return phase.size(); }
  void add(const Pos& pos, double white_result);
  void append(const Sample_Set& other);
};

// What becomes of the positions of one game.
struct Game_Counts {
  int positions = 0;  // positions met before each move
  int kept = 0;       // quiet positions added
  int skipped = 0;    // quiet positions left out: decided by the bitbases or won
};

// A played game: the start position, the moves in text and the result from
// White's view (1, 0.5 or 0).
struct Played_Game {
  std::string fen;
  std::vector<std::string> moves;
  double white_result = 0.5;
};

// Whether the game goes to the validation set: about one start position in
// `valid_every` (never for 0) is held out, chosen by a hash of its FEN, so
// that the games from one start (both colours of an opening) are all on the
// same side of the split and a validation game never shares its first
// positions with a training game.
bool held_out(const Played_Game& game, int valid_every);

// Adds the quiet position of every position of the game before each of its
// moves, leaving out those with at most `bitbase_pieces` pieces (decided by
// the bitbases) and those where a side has no piece left. Throws std::runtime_error on an unreadable or illegal move.
Game_Counts add_game(Sample_Set& set, const Played_Game& game, int bitbase_pieces);

// Reads every game of a PDN file with a decided result ("2-0", "1-1",
// "0-2"); games with "*" are left out. Throws std::runtime_error.
std::vector<Played_Game> read_pdn_file(const std::string& path);
