#include "solve.h"

#include <bit>
#include <cstdio>
#include <immintrin.h>
#include <memory>
#include <thread>

#include "bitbase/index.h"
#include "bitbase/probe.h"
#include "board/gen.h"
#include "encode.h"
#include "parallel.h"
#include "tables.h"

namespace {

constexpr std::uint64_t Chunk = 1 << 14;
constexpr int Undecided = 0, Loss = 1, Win = 2, No_Entry = 3;
constexpr std::uint32_t No_Child = 0xFFFFFFFF;  // a child looked up elsewhere
constexpr std::uint64_t Low_Bits = 0x5555555555555555ULL;  // the low bit of every 2-bit entry

struct Table {
  int id;
  std::uint32_t size;
  Value_Table values;
  // Capture-free positions; decided in the last pass; to decide next; to re-examine.
  Bitmap quiet, fresh, next_fresh, candidates;
  explicit Table(int material)
      : id(material),
        size(bb_size(material)),
        values(size),
        quiet(size),
        fresh(size),
        next_fresh(size),
        candidates(size) {}
};

class Pair_Solver {
 public:
  Pair_Solver(int id, int threads, const Known_Values& known) : threads_(threads), known_(known) {
    tables_[0] = std::make_unique<Table>(id);
    if (bb_swap_sides(id) != id) tables_[1] = std::make_unique<Table>(bb_swap_sides(id));
  }

  std::vector<Material_Result> run() {
    for_each_table([&](Table& t) { classify(t); });
    for_each_table([&](Table& t) { first_pass(t); });
    for (int pass = 1;; ++pass) {
      std::uint64_t fresh = 0;
      for_each_table([&](Table& t) { fresh += count(t.fresh); });
      std::fprintf(stderr, "\r  %s pass %d: %llu newly decided        ", bb_material_name(tables_[0]->id).c_str(), pass,
                   static_cast<unsigned long long>(fresh));
      if (fresh == 0) break;
      for_each_table([&](Table& t) { propagate(t); });
      for_each_table([&](Table& t) { reexamine(t); });
      for_each_table([&](Table& t) {
        t.fresh.swap(t.next_fresh);
        clear(t.next_fresh);
        clear(t.candidates);
      });
    }
    std::fprintf(stderr, "\r%60s\r", "");
    std::vector<Material_Result> results;
    for_each_table([&](Table& t) { results.push_back(tally(t)); });
    // The files are coded from the values alone; the twins are coded at once.
    for_each_table([&](Table& t) {
      t.fresh.release();
      t.next_fresh.release();
      t.candidates.release();
      t.quiet.release();
    });
    std::thread twin;
    if (tables_[1]) twin = std::thread([&] { results[1].bytes = encode_runs(tables_[1]->values, tables_[1]->size); });
    results[0].bytes = encode_runs(tables_[0]->values, tables_[0]->size);
    if (twin.joinable()) twin.join();
    return results;
  }

 private:
  template <class F>
  void for_each_table(F f) {
    for (auto& t : tables_)
      if (t) f(*t);
  }
  Table& partner(const Table& t) { return tables_[1] && &t == tables_[0].get() ? *tables_[1] : *tables_[0]; }

  template <class Body>
  void over_entries(const Table& t, Body body) {
    parallel_chunks(t.size, threads_, Chunk, [&](std::uint64_t begin, std::uint64_t end) {
      for (std::uint64_t i = begin; i < end; ++i) body(std::uint32_t(i));
    });
  }
  template <class Body>
  void over_bits(const Bitmap& map, Body body) {
    parallel_chunks(map.words(), threads_, Chunk / 64, [&](std::uint64_t begin, std::uint64_t end) {
      for (std::uint64_t w = begin; w < end; ++w)
        for (std::uint64_t bits = map.word(w); bits; bits &= bits - 1)
          body(std::uint32_t(w * 64 + std::countr_zero(bits)));
    });
  }
  std::uint64_t count(const Bitmap& map) {
    std::atomic<std::uint64_t> total{0};
    parallel_chunks(map.words(), threads_, Chunk, [&](std::uint64_t begin, std::uint64_t end) {
      std::uint64_t n = 0;
      for (std::uint64_t w = begin; w < end; ++w) n += std::popcount(map.word(w));
      total += n;
    });
    return total;
  }
  void clear(Bitmap& map) {
    parallel_chunks(map.words(), threads_, Chunk, [&](std::uint64_t begin, std::uint64_t end) {
      for (std::uint64_t w = begin; w < end; ++w) map.set_word(w, 0);
    });
  }

  // Entries without a position are marked; positions with a capture get
  // their exact value from the smaller materials; the rest are to be solved.
  void classify(Table& t) {
    over_entries(t, [&](std::uint32_t i) {
      Board pos;
      if (!bb_position(t.id, i, pos)) return t.values.set(i, No_Entry);
      List list;
      gen_captures(list, pos);
      if (list.size() == 0) return t.quiet.set(i);
      BB_Value result = BB_Loss;
      for (int m = 0; m < list.size() && result != BB_Win; ++m)
        result = bb_better(result, bb_flip(BB_Value(known_.probe(pos.after(list.move(m))))));
      t.values.set(i, result);
    });
  }

  // The value of a capture-free position from its children, Undecided if
  // they do not settle it yet. With `only_loss` only a loss is looked for
  // (a lost child makes the position a win through propagation anyway), so
  // the first child that is not won leaves it undecided.
  int examine(const Table& t, const Board& pos, bool only_loss) {
    List list;
    gen_quiets(list, pos);
    const Table& next = partner(t);
    // The children's entries are asked for all at once, then read.
    std::uint32_t entries[List_Capacity];
    int crowned = 0;
    for (int m = 0; m < list.size(); ++m) {
      Board child = pos.after(list.move(m));
      // A crowning leads to a material with fewer men, made before this one.
      if (popcount(child.kings) > popcount(pos.kings)) {
        int v = known_.probe(child);
        if (v == Loss) return Win;
        crowned += v != Win;
        entries[m] = No_Child;
      } else {
        entries[m] = bb_index(next.id, child);
        next.values.prefetch(entries[m]);
      }
    }
    if (crowned && only_loss) return Undecided;
    bool all_won = crowned == 0;
    for (int m = 0; m < list.size(); ++m) {
      if (entries[m] == No_Child) continue;
      int v = next.values.get(entries[m]);
      if (v == Loss) return Win;
      if (v != Win) {
        if (only_loss) return Undecided;
        all_won = false;
      }
    }
    return all_won ? Loss : Undecided;
  }

  void first_pass(Table& t) {
    over_bits(t.quiet, [&](std::uint32_t i) {
      Board pos;
      bb_position(t.id, i, pos);
      if (int v = examine(t, pos, false)) {
        t.values.set(i, v);
        t.fresh.set(i);
      }
    });
  }

  // For each position decided in the last pass, the capture-free positions
  // from which the opponent reaches it by a quiet move without crowning:
  // a loss there makes them wins, a win makes them worth another look.
  void propagate(Table& t) {
    Table& prev = partner(t);
    over_bits(t.fresh, [&](std::uint32_t i) {
      Board pos;
      bb_position(t.id, i, pos);
      int v = t.values.get(i);
      Bit empty = Board_Mask & ~(pos.pieces[White] | pos.pieces[Black]);
      auto visit = [&](int from, int to) {
        Board before = pos;
        before.pieces[Black] ^= bit(from) | bit(to);
        if (has_bit(before.kings, to)) before.kings ^= bit(from) | bit(to);
        before.turn = Black;
        std::uint32_t j = bb_index(prev.id, before);
        if (!prev.quiet.test(j) || prev.values.get(j) != Undecided) return;
        if (v == Loss) {
          prev.values.set(j, Win);
          prev.next_fresh.set(j);
        } else if (!prev.candidates.test(j)) {
          prev.candidates.set(j);
        }
      };
      Bit occupied = pos.pieces[White] | pos.pieces[Black];
      for (Bit k = pos.pieces[Black] & pos.kings; k; k = remove_lowest(k)) {
        int to = std::countr_zero(k);
        for (Bit f = king_reach(to, occupied) & empty; f; f = remove_lowest(f)) visit(std::countr_zero(f), to);
      }
      // Black men step towards higher bits, so they came from 5 or 6 bits below.
      for (Bit m = pos.pieces[Black] & ~pos.kings; m; m = remove_lowest(m)) {
        int to = std::countr_zero(m);
        for (int d : {SW, SE})
          if (is_square(to - d) && has_bit(empty, to - d)) visit(to - d, to);
      }
    });
  }

  void reexamine(Table& t) {
    over_bits(t.candidates, [&](std::uint32_t i) {
      if (t.values.get(i) != Undecided) return;
      Board pos;
      bb_position(t.id, i, pos);
      if (int v = examine(t, pos, true)) {
        t.values.set(i, v);
        t.next_fresh.set(i);
      }
    });
  }

  // Once both tables are solved, capture positions are never looked up
  // again: they join the entries without a position (value 3). Counts the
  // values of the capture-free positions on the way.
  Material_Result tally(Table& t) {
    std::atomic<std::uint64_t> wins{0}, losses{0}, draws{0};
    parallel_chunks(t.values.words(), threads_, Chunk, [&](std::uint64_t begin, std::uint64_t end) {
      std::uint64_t w_count = 0, l_count = 0, d_count = 0;
      for (std::uint64_t w = begin; w < end; ++w) {
        std::uint64_t quiet = _pdep_u64(t.quiet.word(w / 2) >> (w % 2 * 32) & 0xFFFFFFFF, Low_Bits);
        std::uint64_t v = t.values.word(w), low = v & Low_Bits, high = v >> 1 & Low_Bits;
        w_count += std::popcount(quiet & high & ~low);
        l_count += std::popcount(quiet & low & ~high);
        d_count += std::popcount(quiet & ~low & ~high);
        t.values.set_word(w, v | (~quiet & Low_Bits) * 3);
      }
      wins += w_count;
      losses += l_count;
      draws += d_count;
    });
    Material_Result r{t.id, {}};
    r.wins = wins;
    r.losses = losses;
    r.draws = draws;
    r.positions = r.wins + r.losses + r.draws;
    return r;
  }

  int threads_;
  const Known_Values& known_;
  std::unique_ptr<Table> tables_[2];
};

}  // namespace

std::vector<int> crowning_targets(int id) {
  std::vector<int> targets;
  for (int side : {id, bb_swap_sides(id)})
    if (bb_own_men(side) > 0)
      targets.push_back(bb_swap_sides(
          bb_make_material(bb_own_men(side) - 1, bb_opp_men(side), bb_own_kings(side) + 1, bb_opp_kings(side))));
  return targets;
}

std::vector<Material_Result> solve_pair(int id, int threads, const Known_Values& known) {
  return Pair_Solver(id, threads, known).run();
}
