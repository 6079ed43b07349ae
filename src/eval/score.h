// The score scale shared by evaluation, bitbases, transposition table and
// search.
//
// Scores are in hundredths of a man from the side to move. Ordinary scores lie
// within +-Score_Eval_Max; beyond lie bitbase results (Score_BB_Win - ply) and
// game results (Score_Win - ply), both carrying their distance from the root
// so that a nearer win scores higher; losses mirror them.
#pragma once

#include <algorithm>

using Score = int;

inline constexpr Score Score_Eval_Max = 1800;  // bound of the ordinary band
inline constexpr Score Score_BB_Win = 1900;    // a bitbase win at ply p is 1900 - p
inline constexpr Score Score_Win = 2000;       // a game won at ply p is 2000 - p; root window
inline constexpr Score Score_None = -2001;     // best score before any move is searched

// The search never goes beyond this ply.
inline constexpr int Max_Ply = 99;

constexpr bool is_ordinary(Score s) { return s >= -Score_Eval_Max && s <= Score_Eval_Max; }

// The side to move has lost at `ply`: no pieces or no legal move.
constexpr Score loss(int ply) { return ply - Score_Win; }

// Root-relative to node-relative, for storing in the transposition table.
constexpr Score score_to_tt(Score s, int ply) {
  return s > Score_Eval_Max ? s + ply : s < -Score_Eval_Max ? s - ply : s;
}

// Node-relative to root-relative, when reading the transposition table.
constexpr Score score_from_tt(Score s, int ply) {
  return s > Score_Eval_Max ? s - ply : s < -Score_Eval_Max ? s + ply : s;
}

constexpr Score clamp(Score s) { return std::clamp(s, -Score_Eval_Max, Score_Eval_Max); }

// Shifts an ordinary score within the band; wins and losses stay exact.
constexpr Score add_ordinary(Score s, Score d) { return is_ordinary(s) ? clamp(s + d) : s; }
