// orvo-bbgen: makes the endgame bitbase files, or checks made ones.
//
//   orvo-bbgen --pieces N [--threads T] [--out DIR]
//       makes every material of 2..N pieces (N <= 6) under DIR (default data/bb/);
//       materials whose files already exist and load are kept.
//   orvo-bbgen --verify N [--threads T] [--dir DIR]
//       checks every capture-free position of the files against its children.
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

#include "bitbase/file.h"
#include "bitbase/index.h"
#include "bitbase/probe.h"
#include "board/gen.h"
#include "parallel.h"
#include "solve.h"
#include "front/engine.h"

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

int total_men(int id) { return bb_own_men(id) + bb_opp_men(id); }

// Captures reach every smaller piece count, so only files of the largest
// piece count can be let go: they are needed only while the materials with
// one man more are made (crownings).
void release_unneeded(int next, int max_pieces) {
  if (bb_piece_count(next) != max_pieces) return;
  for (BB_File& file : BB_Files)
    if (file.size > 0 && bb_piece_count(file.id) == max_pieces && total_men(file.id) + 1 < total_men(next))
      file = BB_File{};
}

int make(int max_pieces, int threads, const std::string& dir) {
  auto start = std::chrono::steady_clock::now();
  std::uint64_t solved = 0;
  std::vector<bool> done(BB_Materials, false);
  for (int id : material_order(max_pieces)) {
    if (done[id]) continue;
    int twin = bb_swap_sides(id);
    done[id] = done[twin] = true;
    release_unneeded(id, max_pieces);
    if (!bb_read(BB_Files[id], id, dir) && !bb_read(BB_Files[twin], twin, dir)) {
      std::printf("%s  made already\n", bb_material_name(id).c_str());
      if (twin != id) std::printf("%s  made already\n", bb_material_name(twin).c_str());
      std::fflush(stdout);
      continue;
    }
    auto pair_start = std::chrono::steady_clock::now();
    std::vector<Material_Result> results = solve_pair(id, threads);
    double elapsed = seconds_since(pair_start);
    for (const Material_Result& r : results) {
      write_file(dir, r.id, r.bytes);
      if (auto error = bb_read(BB_Files[r.id], r.id, dir)) {
        std::cerr << *error << std::endl;
        std::exit(1);
      }
      solved += bb_size(r.id);
      std::printf("%s  positions %llu  wins %llu  losses %llu  draws %llu  bytes %zu  %.2f s%s\n",
                  bb_material_name(r.id).c_str(), static_cast<unsigned long long>(r.positions),
                  static_cast<unsigned long long>(r.wins), static_cast<unsigned long long>(r.losses),
                  static_cast<unsigned long long>(r.draws), r.bytes.size(), elapsed,
                  results.size() > 1 ? (" (with " + bb_material_name(r.id == id ? twin : id) + ")").c_str() : "");
      std::fflush(stdout);
    }
  }
  double elapsed = seconds_since(start);
  std::printf("made %llu entries in %.2f s (%.0f entries per second) on %d threads\n",
              static_cast<unsigned long long>(solved), elapsed, elapsed > 0 ? solved / elapsed : 0.0, threads);
  return 0;
}

struct Check_Counts {
  std::atomic<std::uint64_t> positions{0}, wins{0}, losses{0}, draws{0}, disagreements{0};
};

// The value a capture-free position must have given the values of its children.
BB_Value value_from_children(const Board& pos) {
  List list;
  gen_quiets(list, pos);
  BB_Value best = BB_Loss;
  for (int m = 0; m < list.size(); ++m) best = bb_better(best, bb_flip(bb_probe(pos.after(list.move(m)))));
  return best;
}

void check_material(int id, int threads, Check_Counts& counts) {
  parallel_chunks(bb_size(id), threads, 1 << 14, [&](std::uint64_t begin, std::uint64_t end) {
    std::uint64_t positions = 0, wins = 0, losses = 0, draws = 0, disagreements = 0;
    for (std::uint64_t i = begin; i < end; ++i) {
      Board pos;
      if (!bb_position(id, std::uint32_t(i), pos)) continue;
      List captures;
      gen_captures(captures, pos);
      if (captures.size() > 0) continue;
      BB_Value v = bb_probe_quiet(pos);
      ++positions;
      wins += v == BB_Win;
      losses += v == BB_Loss;
      draws += v == BB_Draw;
      disagreements += v != value_from_children(pos);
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
  for (int id : ids)
    if (auto error = bb_read(BB_Files[id], id, dir)) {
      std::cerr << *error << std::endl;
      failed = true;
    }
  if (failed) return 1;
  std::uint64_t total_disagreements = 0;
  for (int id : ids) {
    auto start = std::chrono::steady_clock::now();
    Check_Counts c;
    check_material(id, threads, c);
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

[[noreturn]] void usage(const char* program) {
  std::cerr << "usage: " << program << " --pieces N [--threads T] [--out DIR]\n"
            << "       " << program << " --verify N [--threads T] [--dir DIR]" << std::endl;
  std::exit(1);
}

int number_argument(const char* program, const std::string& text, int low, int high) {
  try {
    std::size_t used = 0;
    int n = std::stoi(text, &used);
    if (used == text.size() && n >= low && n <= high) return n;
  } catch (const std::exception&) {
  }
  std::cerr << "bad number \"" << text << "\" (expected " << low << " to " << high << ")" << std::endl;
  usage(program);
}

}  // namespace

int main(int argc, char** argv) {
  const char* program = argv[0];
  int pieces = 0, check = 0;
  int threads = int(std::max(1u, std::thread::hardware_concurrency()));
  std::string dir = BB_Dir;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (i + 1 >= argc) usage(program);
    std::string value = argv[++i];
    if (arg == "--pieces") pieces = number_argument(program, value, 2, BB_Max_Pieces);
    else if (arg == "--verify") check = number_argument(program, value, 2, BB_Max_Pieces);
    else if (arg == "--threads") threads = number_argument(program, value, 1, 1024);
    else if (arg == "--out" || arg == "--dir") dir = value;
    else usage(program);
  }
  if ((pieces == 0) == (check == 0)) usage(program);
  if (!dir.empty() && dir.back() != '/') dir += '/';

  build_tables();
  return pieces ? make(pieces, threads, dir) : verify(check, threads, dir);
}
