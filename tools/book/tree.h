// The book tree being grown: positions from the initial position, each either
// a leaf with the score of a search or an inner node whose children (every
// legal move, in canonical order) are in the tree. Positions are shared by
// hash key, so a transposition is one node reached along several lines.
#pragma once

#include <cstdint>
#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <unordered_map>
#include <vector>

#include "board/move.h"
#include "board/pos.h"

struct Book_Node {
  Board board;
  int score = 0;          // leaf: search score for the side to move
  bool inner = false;     // the children are in the tree
  bool terminal = false;  // no legal move: never expanded
  std::vector<std::uint32_t> children;  // inner nodes, canonical move order
  std::vector<Move> moves;              // the move to each child
};

struct Book_Tree {
  std::vector<Book_Node> nodes;  // nodes[0] is the root
  std::unordered_map<std::uint64_t, std::uint32_t> index;  // hash key to node

  explicit Book_Tree(const Board& root);

  int size() const { return static_cast<int>(nodes.size()); }

  // The node of the position, created as a leaf without score if new;
  // `created` tells which.
  std::uint32_t find_or_add(const Board& board, bool& created);

  // Makes a leaf inner: adds its children, new ones as leaves. Returns the
  // new children, whose scores the caller still has to set.
  std::vector<std::uint32_t> expand(std::uint32_t leaf);

  // Negamax scores of every node, backed up the way the book reader does:
  // a walk from the root in canonical order, a position still on the walk's
  // line counting as a draw.
  std::vector<int> backed_up() const;

  // Up to `count` leaves to expand next, best first: the leaves reached by
  // lines on which neither side's summed loss against its best move exceeds
  // `margin`, ordered by (losses of both sides + ply_cost * ply). Lines end
  // at `max_ply`.
  std::vector<std::uint32_t> leaves_to_expand(int count, int margin, int ply_cost,
                                              int max_ply) const;

  // The book text: a pre-order walk from the root, "1" for an inner node,
  // "0 score" for a leaf, each position only at its first occurrence.
  // Returns how many times the walk met a position it had already written.
  int write(std::ostream& out) const;
};

// Reads a book text into a tree rooted at `root`; the error message if the
// text is malformed.
std::optional<std::string> read_tree(std::istream& in, Book_Tree& tree);
