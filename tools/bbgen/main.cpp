// orvo-bbgen: makes the endgame bitbase files, or checks made ones.
//
//   orvo-bbgen --pieces N [--threads T] [--out DIR]
//       makes every material of 2..N pieces (N <= 6) under DIR (default data/bb/);
//       materials whose files already exist and load are kept, so a run that
//       was stopped goes on where it was.
//   orvo-bbgen --verify N [--threads T] [--dir DIR]
//       checks every capture-free position of the files against its children.
// --help lists the options with their defaults.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "base/cores.h"
#include "bitbase/file.h"
#include "bitbase/index.h"
#include "bitbase/probe.h"
#include "board/gen.h"
#include "parallel.h"
#include "solve.h"
#include "front/engine.h"
#include "known.h"

namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Materials of 2..max_pieces pieces with a piece on each side, in an order in
// which captures (fewer pieces) and crownings (fewer men) lead only to
// materials that come earlier; a material and its twin share a place.
std::vector<int> material_order(int max_pieces) {
  std::vector<int> ids;
  for (int id = 0; id < BB_Materials; ++id) {
    int count = bb_piece_count(id);
    if (count >= 2 && count <= max_pieces && bb_own_has_piece(id) && bb_opp_has_piece(id)) ids.push_back(id);
  }
  auto key = [](int id) {
    return std::tuple(bb_piece_count(id), bb_own_men(id) + bb_opp_men(id), std::min(id, bb_swap_sides(id)), id);
  };
  std::sort(ids.begin(), ids.end(), [&](int a, int b) { return key(a) < key(b); });
  return ids;
}

void write_file(const std::string& dir, int id, const std::vector<std::uint8_t>& bytes) {
  std::filesystem::path path = dir + bb_file_name(id);
  std::filesystem::create_directories(path.parent_path());
  std::filesystem::path part = path;
  part += ".part";
  {
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out.flush()) {
      std::cerr << "unable to write file \"" << part.string() << "\"" << std::endl;
      std::exit(1);
    }
  }
  std::filesystem::rename(part, path);
}

std::string duration_text(double seconds) {
  long s = long(seconds + 0.5);
  char text[32];
  std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  return text;
}

// Reads the file of `id` (checked) for the values of later materials.
void learn(Known_Values& known, int id, const std::string& dir) {
  BB_File file;
  if (auto error = bb_read(file, id, dir)) {
    std::cerr << *error << std::endl;
    std::exit(1);
  }
  known.add(id, file.data);
}

int make(int max_pieces, int threads, const std::string& dir) {
  auto start = std::chrono::steady_clock::now();
  std::vector<int> pairs;  // the first material of each pair, in order
  std::vector<bool> seen(BB_Materials, false);
  std::uint64_t total = 0;
  for (int id : material_order(max_pieces)) {
    total += bb_size(id);
    if (seen[id]) continue;
    seen[id] = seen[bb_swap_sides(id)] = true;
    pairs.push_back(id);
  }
  // Captures reach every smaller piece count, so those values are kept
  // throughout; of the largest piece count only what the next pair's
  // crownings reach (the others are read again when a later pair needs them).
  auto needed_later = [&](int id, std::size_t after) {
    if (bb_piece_count(id) < max_pieces) return true;
    return after + 1 < pairs.size() && std::ranges::count(crowning_targets(pairs[after + 1]), id) > 0;
  };
  Known_Values known;
  std::uint64_t solved = 0, passed = 0;
  for (std::size_t p = 0; p < pairs.size(); ++p) {
    int id = pairs[p], twin = bb_swap_sides(id);
    std::vector<int> members = {id};
    if (twin != id) members.push_back(twin);
    std::uint64_t pair_size = 0;
    for (int m : members) pair_size += bb_size(m);
    BB_File file;
    if (!bb_read(file, id, dir) && !bb_read(file, twin, dir)) {
      for (int m : members) {
        std::printf("%s  made already\n", bb_material_name(m).c_str());
        if (needed_later(m, p)) learn(known, m, dir);
      }
      std::fflush(stdout);
      passed += pair_size;
      continue;
    }
    for (int target : crowning_targets(id))
      if (!known.has(target)) learn(known, target, dir);
    auto pair_start = std::chrono::steady_clock::now();
    std::vector<Material_Result> results = solve_pair(id, threads, known);
    double elapsed = seconds_since(pair_start);
    for (const Material_Result& r : results) {
      write_file(dir, r.id, r.bytes);
      if (auto error = bb_read(file, r.id, dir)) {
        std::cerr << *error << std::endl;
        std::exit(1);
      }
      if (needed_later(r.id, p)) known.add(r.id, file.data);
      std::printf("%s  positions %llu  wins %llu  losses %llu  draws %llu  bytes %zu  %.2f s%s\n",
                  bb_material_name(r.id).c_str(), static_cast<unsigned long long>(r.positions),
                  static_cast<unsigned long long>(r.wins), static_cast<unsigned long long>(r.losses),
                  static_cast<unsigned long long>(r.draws), r.bytes.size(), elapsed,
                  results.size() > 1 ? (" (with " + bb_material_name(r.id == id ? twin : id) + ")").c_str() : "");
    }
    for (int m = 0; m < BB_Materials; ++m)
      if (known.has(m) && !needed_later(m, p)) known.drop(m);
    solved += pair_size;
    double so_far = seconds_since(start);
    std::uint64_t left = total - solved - passed;
    std::printf("progress: %llu of %llu entries (%.1f%%), %s elapsed, about %s left\n",
                static_cast<unsigned long long>(solved + passed), static_cast<unsigned long long>(total),
                100.0 * double(solved + passed) / double(total), duration_text(so_far).c_str(),
                duration_text(so_far * double(left) / double(solved)).c_str());
    std::fflush(stdout);
  }
  double elapsed = seconds_since(start);
  std::printf("made %llu entries in %.2f s (%.0f entries per second) on %d threads\n",
              static_cast<unsigned long long>(solved), elapsed, elapsed > 0 ? solved / elapsed : 0.0, threads);
  return 0;
}

struct Check_Counts {
  std::atomic<std::uint64_t> positions{0}, wins{0}, losses{0}, draws{0}, disagreements{0};
};

// A file leaves the entries of positions with a capture free; this gives
// them the value the capture decides (from smaller materials), so that the
// quiet moves of the twin can be checked by plain lookups.
void resolve_captures(Known_Values& known, int id, int threads) {
  Value_Table& table = known.table(id);
  std::uint64_t size = bb_size(id);
  // Each thread writes whole words; the captures read only smaller materials.
  parallel_chunks(table.words(), threads, 1 << 9, [&](std::uint64_t begin, std::uint64_t end) {
    for (std::uint64_t w = begin; w < end; ++w) {
      std::uint64_t word = table.word(w);
      for (int k = 0; k < 32 && w * 32 + k < size; ++k) {
        Board pos;
        List list;
        if (!bb_position(id, std::uint32_t(w * 32 + k), pos)) continue;
        gen_captures(list, pos);
        if (list.size() == 0) continue;
        word = (word & ~(std::uint64_t{3} << 2 * k)) | std::uint64_t(known.probe(pos)) << 2 * k;
      }
      table.set_word(w, word);
    }
  });
}

// Checks every capture-free position of `id` against its children, once
// the tables of `id` and its twin have their captures resolved.
void check_material(int id, int threads, const Known_Values& known, Check_Counts& counts) {
  const Value_Table& own = known.table(id);
  int twin = bb_swap_sides(id);
  const Value_Table& next = known.table(twin);
  parallel_chunks(bb_size(id), threads, 1 << 14, [&](std::uint64_t begin, std::uint64_t end) {
    std::uint64_t positions = 0, wins = 0, losses = 0, draws = 0, disagreements = 0;
    for (std::uint64_t i = begin; i < end; ++i) {
      Board pos;
      if (!bb_position(id, std::uint32_t(i), pos)) continue;
      List list;
      gen_captures(list, pos);
      if (list.size() > 0) continue;
      int v = own.get(std::uint32_t(i));
      ++positions;
      wins += v == BB_Win;
      losses += v == BB_Loss;
      draws += v == BB_Draw;
      // The value the position must have given the values of its children;
      // a crowning leads to another material.
      gen_quiets(list, pos);
      BB_Value best = BB_Loss;
      for (int m = 0; m < list.size() && best != BB_Win; ++m) {
        Board child = pos.after(list.move(m));
        int c = popcount(child.kings) > popcount(pos.kings) ? known.probe(child) : next.get(bb_index(twin, child));
        best = bb_better(best, bb_flip(BB_Value(c)));
      }
      disagreements += v != best;
    }
    counts.positions += positions;
    counts.wins += wins;
    counts.losses += losses;
    counts.draws += draws;
    counts.disagreements += disagreements;
  });
}

int verify(int max_pieces, int threads, const std::string& dir) {
  std::vector<int> ids = material_order(max_pieces);
  bool failed = false;
  for (int id : ids) {
    BB_File file;
    if (auto error = bb_read(file, id, dir)) {
      std::cerr << *error << std::endl;
      failed = true;
    }
  }
  if (failed) return 1;
  // A material is checked against itself, its twin, what its crownings reach
  // and every smaller piece count.
  auto needed_by = [&](int id, int other) {
    return bb_piece_count(other) < max_pieces || other == id || other == bb_swap_sides(id) ||
           std::ranges::count(crowning_targets(id), other) > 0;
  };
  Known_Values known;
  std::vector<bool> resolved(BB_Materials, false);
  std::uint64_t total_disagreements = 0;
  for (std::size_t n = 0; n < ids.size(); ++n) {
    int id = ids[n];
    for (int m = 0; m < BB_Materials; ++m) {
      bool later = false;
      for (std::size_t k = n; k < ids.size() && !later; ++k) later = needed_by(ids[k], m);
      if (known.has(m) && !later) known.drop(m);
      if (!known.has(m) && needed_by(id, m) && bb_own_has_piece(m) && bb_opp_has_piece(m) && bb_piece_count(m) <= max_pieces) {
        learn(known, m, dir);
        resolved[m] = false;
      }
    }
    for (int m : {id, bb_swap_sides(id)})
      if (!resolved[m]) {
        resolve_captures(known, m, threads);
        resolved[m] = true;
      }
    auto start = std::chrono::steady_clock::now();
    Check_Counts c;
    check_material(id, threads, known, c);
    total_disagreements += c.disagreements;
    std::printf("%s  positions %llu  wins %llu  losses %llu  draws %llu  disagreements %llu  %.2f s\n",
                bb_material_name(id).c_str(), static_cast<unsigned long long>(c.positions.load()),
                static_cast<unsigned long long>(c.wins.load()), static_cast<unsigned long long>(c.losses.load()),
                static_cast<unsigned long long>(c.draws.load()),
                static_cast<unsigned long long>(c.disagreements.load()), seconds_since(start));
    std::fflush(stdout);
  }
  std::printf("%s: %zu materials, %llu disagreements\n", total_disagreements ? "FAILED" : "verified", ids.size(),
              static_cast<unsigned long long>(total_disagreements));
  return total_disagreements ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  int pieces = 0, check = 0, threads = usable_cores();
  std::string dir = BB_Dir;
  CLI::App app{"Makes the endgame bitbase files of 2 to N pieces, or checks made ones"};
  auto* make_option = app.add_option("--pieces", pieces, "make every material of 2 to N pieces (missing or damaged "
                                                           "files only)")
                          ->check(CLI::Range(2, BB_Max_Pieces));
  auto* verify_option = app.add_option("--verify", check, "check the files of 2 to N pieces against their children")
                            ->check(CLI::Range(2, BB_Max_Pieces));
  make_option->excludes(verify_option);
  app.add_option("--threads", threads, "threads (default: the cores this process may use)")
      ->check(CLI::Range(1, 1024))
      ->capture_default_str();
  app.add_option("--out,--dir", dir, "bitbase directory")->capture_default_str();
  try {
    app.parse(argc, argv);
    if (pieces == 0 && check == 0) throw CLI::RequiredError("--pieces or --verify");
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    std::cerr << "orvo-bbgen: " << e.what() << "\nusage: " << app.get_name() << " --pieces N | --verify N [--threads T] "
              << "[--out DIR]; --help lists the options" << std::endl;
    return 1;
  }
  if (!dir.empty() && dir.back() != '/') dir += '/';

  build_tables();
  return pieces ? make(pieces, threads, dir) : verify(check, threads, dir);
}
