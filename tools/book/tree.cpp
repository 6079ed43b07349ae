/*
 * Grows a graph of positions, scores it, picks the leaves to grow next, and turns it into text and
 * back. Expanding links a leaf to its children by index; the caller scores the new ones, and the
 * next choice of leaves starts by backing those scores up to the root. Writing and reading make
 * the same walk from node 0, and the text holds no moves or keys, so both depend on children
 * standing in the same canonical order.
 */
#include "tree.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <queue>
#include <tuple>

#include "board/gen.h"
#include "book/book.h"

namespace {

// Legal moves of the position in canonical order.
void canonical_moves(const Board& board, List& list) {
  gen_moves(list, board);
  if (list.size() >= 2) list.sort_by_move();
}

}  // namespace

Book_Tree::Book_Tree(const Board& root) {
  bool created = false;
  find_or_add(root, created);
}

std::uint32_t Book_Tree::find_or_add(const Board& board, bool& created) {
  // The candidate id is the current node count, which is where push_back puts a new node, so nodes
  // must not be removed or reordered.
  auto [it, inserted] = index.try_emplace(compute_key(board), static_cast<std::uint32_t>(nodes.size()));
  created = inserted;
  if (inserted) {
    Book_Node node;
    node.board = board;
    List list;
    gen_moves(list, board);
    node.terminal = list.size() == 0;
    nodes.push_back(std::move(node));
  }
  return it->second;
}

std::vector<std::uint32_t> Book_Tree::expand(std::uint32_t leaf) {
  List list;
  canonical_moves(nodes[leaf].board, list);
  std::vector<std::uint32_t> children, fresh;
  std::vector<Move> moves;
  for (int i = 0; i < list.size(); ++i) {
    bool created = false;
    // find_or_add may grow `nodes`, so the board is copied first.
    const Board child = nodes[leaf].board.after(list.move(i));
    std::uint32_t id = find_or_add(child, created);
    children.push_back(id);
    moves.push_back(list.move(i));
    // A move into a known position is linked as a child but not reported, so that node keeps its
    // score and children.
    if (created) fresh.push_back(id);
  }
  nodes[leaf].inner = true;
  nodes[leaf].children = std::move(children);
  nodes[leaf].moves = std::move(moves);
  return fresh;
}

std::vector<int> Book_Tree::backed_up() const {
  enum : char { Unvisited, On_Line, Done };
  std::vector<char> state(nodes.size(), Unvisited);
  std::vector<int> score(nodes.size(), 0);
  std::function<int(std::uint32_t)> walk = [&](std::uint32_t n) -> int {
    if (state[n] == Done) return score[n];
    // Without this a repetition would recurse without end.
    if (state[n] == On_Line) return 0;
    state[n] = On_Line;
    int best = nodes[n].score;
    if (nodes[n].inner) {
      best = -2001;
      // Child scores are for the other side, hence the minus: children at 30 and -12 give max(-30,
      // 12) = 12.
      for (std::uint32_t c : nodes[n].children) best = std::max(best, -walk(c));
    }
    state[n] = Done;
    return score[n] = best;
  };
  walk(0);
  return score;
}

std::vector<std::uint32_t> Book_Tree::leaves_to_expand(int count, int margin, int ply_cost,
                                                       int max_ply) const {
  const std::vector<int> score = backed_up();
  // Lines cheapest first; each node is taken once, at its cheapest line.
  struct Line_End {
    int priority;
    std::uint32_t node;
    int loss[2];  // summed loss of White and of Black against their best moves
    int ply;
    // Turns the queue into a min-heap; the node id breaks ties, so equal costs come out in a fixed
    // order.
    bool operator>(const Line_End& o) const { return std::tie(priority, node) > std::tie(o.priority, o.node); }
  };
  std::priority_queue<Line_End, std::vector<Line_End>, std::greater<Line_End>> open;
  std::vector<char> taken(nodes.size(), 0);
  std::vector<std::uint32_t> chosen;
  open.push({0, 0, {0, 0}, 0});
  while (!open.empty() && static_cast<int>(chosen.size()) < count) {
    Line_End e = open.top();
    open.pop();
    // A node may be queued from several parents; the cheapest entry pops first and later ones are
    // dropped here.
    if (taken[e.node]) continue;
    taken[e.node] = 1;
    const Book_Node& node = nodes[e.node];
    if (!node.inner) {
      if (!node.terminal && e.ply < max_ply) chosen.push_back(e.node);
      continue;
    }
    const int side = node.board.turn;
    for (std::uint32_t c : node.children) {
      if (taken[c]) continue;
      Line_End next = e;
      next.node = c;
      next.ply = e.ply + 1;
      // With a node at 12, a child at -12 loses 0 and a child at 30 loses 42. The sum can be
      // negative when the walk counted the child as a draw on its line but later gave it another
      // score, hence the floor at 0.
      const int loss = std::max(0, score[e.node] + score[c]);  // best minus this move's score
      next.loss[side] += loss;
      // Only the mover's sum has changed, so the other side's needs no test; a sum equal to the
      // margin still passes.
      if (next.loss[side] > margin) continue;
      next.priority = e.priority + loss + ply_cost;
      open.push(next);
    }
  }
  return chosen;
}

int Book_Tree::write(std::ostream& out) const {
  std::vector<char> written(nodes.size(), 0);
  int repeats = 0;
  std::function<void(std::uint32_t)> walk = [&](std::uint32_t n) {
    if (written[n]) {
      ++repeats;
      return;
    }
    written[n] = 1;
    const Book_Node& node = nodes[n];
    if (node.inner) {
      out << "1\n";
      for (std::uint32_t c : node.children) walk(c);
    } else {
      out << "0 " << node.score << '\n';
    }
  };
  walk(0);
  return repeats;
}

namespace {

struct Read_Error {
  std::string message;
};

// One decimal integer within lo..hi.
int read_int(std::istream& in, const char* what, int lo, int hi) {
  std::string token;
  if (!(in >> token)) throw Read_Error{std::string("unexpected end of book while reading a ") + what};
  int value = 0;
  auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), value);
  // The end test rejects a number with trailing characters, such as "12x"; ec catches non-numbers
  // and overflow.
  if (ec != std::errc() || end != token.data() + token.size() || value < lo || value > hi)
    throw Read_Error{std::string("bad ") + what + " \"" + token.substr(0, 24) + "\""};
  return value;
}

// Reads the position's tokens; `visited` marks the positions the walk has
// reached, which have no tokens when they come again.
void read_node(std::istream& in, Book_Tree& tree, std::uint32_t n, int ply, std::vector<char>& visited) {
  visited.resize(tree.nodes.size(), 0);
  visited[n] = 1;
  if (read_int(in, "flag", 0, 1) == 0) {
    tree.nodes[n].score = read_int(in, "score", -32768, 32767);
    return;
  }
  if (ply >= Book_Max_Ply) throw Read_Error{"book line longer than " + std::to_string(Book_Max_Ply) + " plies"};
  if (tree.nodes[n].terminal) throw Read_Error{"inner node without legal moves"};
  tree.expand(n);
  visited.resize(tree.nodes.size(), 0);
  // A copy, because expanding deeper nodes can reallocate the node vector during the loop.
  const std::vector<std::uint32_t> children = tree.nodes[n].children;
  for (std::uint32_t c : children)
    if (!visited[c]) read_node(in, tree, c, ply + 1, visited);
}

}  // namespace

// Expects a tree holding just its root. On an error the tree keeps what was read so far, so the
// caller should not go on using it.
std::optional<std::string> read_tree(std::istream& in, Book_Tree& tree) {
  std::vector<char> visited;
  try {
    read_node(in, tree, 0, 0, visited);
  } catch (const Read_Error& error) {
    return error.message;
  }
  return std::nullopt;
}
