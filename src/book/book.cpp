#include "book/book.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <vector>

#include "base/data_file.h"
#include "board/gen.h"
#include "board/text.h"

namespace {

struct Book_Entry {
  std::uint64_t key;   // 0 marks an empty slot
  std::int16_t score;  // leaf: from the file; inner node: negamax of its children
  std::uint8_t node;   // 1 if the children are in the book
  std::uint8_t mark;   // walk state while loading, see Walk
};
static_assert(sizeof(Book_Entry) == 16);

constexpr int No_Score = -2001;

// Walk states of an entry while the file is read.
enum Walk : std::uint8_t { Unvisited = 0, In_Progress = 1, Done = 2 };

std::vector<Book_Entry> table;
std::uint64_t slot_mask = 0;
std::size_t entry_count = 0;

Book_Entry* find(std::uint64_t key) {
  for (std::uint64_t i = key & slot_mask;; i = (i + 1) & slot_mask) {
    Book_Entry& e = table[i];
    if (e.key == key) return &e;
    if (e.key == 0) return nullptr;
  }
}

struct Book_Error {
  std::string message;
};

// One slot always stays empty, so that a search for a missing key ends.
Book_Entry& find_or_create(std::uint64_t key) {
  std::uint64_t i = key & slot_mask;
  for (; table[i].key != 0; i = (i + 1) & slot_mask)
    if (table[i].key == key) return table[i];
  if (entry_count + 1 >= table.size())
    throw Book_Error{"load(): book too large (more than " + std::to_string(table.size() - 1) +
                     " positions)"};
  ++entry_count;
  table[i] = {key, No_Score, 0, Unvisited};
  return table[i];
}

// Longer than any number of the book: a longer token ends the reading at once
// rather than growing without bound on a file that is not a book.
constexpr std::size_t Max_Token = 24;

// Reads one whitespace-separated token of at most Max_Token characters.
// Reaching the end of the text while reading, even right after the last
// character, is the EOF failure.
std::string read_token(std::istream& in) {
  std::string token;
  std::streambuf* buffer = in.rdbuf();
  const int eof = std::char_traits<char>::eof();
  int c = buffer->sgetc();
  while (c != eof && std::isspace(c)) c = buffer->snextc();
  while (c != eof && !std::isspace(c)) {
    if (token.size() == Max_Token)
      throw Book_Error{"load(): token longer than " + std::to_string(Max_Token) + " characters"};
    token.push_back(char(c));
    c = buffer->snextc();
  }
  if (c == eof) throw Book_Error{"load(): EOF"};
  return token;
}

// Reads one whitespace-separated decimal integer.
long long read_number(std::istream& in, const char* what, long long lo, long long hi) {
  std::string token = read_token(in);
  const char* first = token.data();
  const char* last = first + token.size();
  if (first != last && *first == '+') ++first;
  long long value = 0;
  auto [end, ec] = std::from_chars(first, last, value);
  if (ec != std::errc() || end != last || value < lo || value > hi)
    throw Book_Error{std::string("load(): bad ") + what + " \"" + token + "\""};
  return value;
}

// Reads the subtree of pos and returns its backed-up score. The scores are
// backed up as the walk returns, so every child is complete before its
// parent, except a position still being read further up the line (a cycle
// through king moves), which counts as a draw.
int load(std::istream& in, Pos& pos, int ply) {
  Book_Entry& entry = find_or_create(pos.key);
  if (entry.mark == Done) return entry.score;
  if (entry.mark == In_Progress) return 0;
  entry.mark = In_Progress;
  if (read_number(in, "flag", 0, 1) != 0) {
    if (ply >= Book_Max_Ply)
      throw Book_Error{"load(): book line longer than " + std::to_string(Book_Max_Ply) + " plies"};
    entry.node = 1;
    List list;
    gen_moves(list, pos);
    if (list.size() >= 2) list.sort_by_move();
    int best = No_Score;
    for (int i = 0; i < list.size(); ++i) {
      Undo undo;
      pos.do_move(list.move(i), undo);
      int child = load(in, pos, ply + 1);
      pos.undo_move(undo);
      best = std::max(best, -child);
    }
    // A leaf of -32768 would give its parent a score the entry cannot hold.
    entry.score = std::int16_t(std::min(best, 32767));
  } else {
    entry.score = std::int16_t(read_number(in, "score", -32768, 32767));
  }
  entry.mark = Done;
  return entry.score;
}

}  // namespace

std::optional<std::string> book_read(std::istream& in, const Board& root, int table_bits) {
  table.assign(std::size_t{1} << table_bits, Book_Entry{});
  slot_mask = table.size() - 1;
  entry_count = 0;
  try {
    Pos pos;
    pos.init(root);
    load(in, pos, 0);
  } catch (const Book_Error& error) {
    table.assign(table.size(), Book_Entry{});
    entry_count = 0;
    return error.message;
  }
  return std::nullopt;
}

void book_init() {
  std::cout << "init book" << std::endl;
  const std::string path = "data/book";
  require_data_file(path, Max_Book_File_Bytes);
  std::ifstream file(path);
  if (!file) {
    std::cerr << "unable to open file \"" << path << "\"" << std::endl;
    std::exit(1);
  }
  if (auto error = book_read(file, fen_read(Start_FEN))) {
    std::cerr << *error << std::endl;
    std::exit(1);
  }
}

Move book_move(const Pos& pos, int margin) {
  if (pos.key == 0 || table.empty()) return Move_None;
  const Book_Entry* entry = find(pos.key);
  if (entry == nullptr || entry->node == 0) return Move_None;

  List list;
  gen_moves(list, pos);
  for (int i = 0; i < list.size(); ++i) {
    const Book_Entry* child = find(compute_key(pos.after(list.move(i))));
    if (child == nullptr) return Move_None;  // not a book this position was read from
    list.set_score(i, -child->score);
  }
  list.sort();
  if (list.size() >= 2) {
    int kept = 1;
    while (kept < list.size() && list.score(kept) + margin >= list.score(0)) ++kept;
    list.count = kept;
  }
  // Weights exp((score - best) / 100 * 30): a move 10 points worse is chosen
  // about a third as often as the best one.
  return list.pick_weighted(30.0);
}
