/*
 * Turns a text description of feature weights into a table, stores a table as bytes and reads such
 * bytes back into the two process-wide arrays. parse_description returns the layout write_weights
 * expects: opening weights in the first Half_Size slots, ending weights after them. On the way
 * back load_weights passes what it read to decode_weights, which fills Weights and then derives
 * Weight_Pairs from it, so the two arrays agree. Rejected input is reported by throwing
 * Weights_Error.
 */
#include "eval/weights.h"

#include "base/data_file.h"

#include <fstream>
#include <istream>
#include <limits>
#include <ostream>
#include <sstream>

std::int32_t Weights[Weight_Count];
std::int64_t Weight_Pairs[Half_Size];

void decode_weights(std::span<const unsigned char> bytes) {
  // Tested before the first store, so short input cannot leave the tables half replaced.
  if (bytes.size() < Weights_File_Bytes) throw Weights_Error("error while reading file");
  // High byte first: FF FE joins to 65534, and the signed 16-bit cast turns that into -2. Without
  // the cast negative weights would become large positive ones.
  for (int i = 0; i < Weight_Count; ++i)
    Weights[i] = std::int16_t(std::uint16_t(bytes[2 * i] << 8 | bytes[2 * i + 1]));
  for (int i = 0; i < Half_Size; ++i)
    Weight_Pairs[i] = pack_weights(Weights[i], Weights[Half_Size + i]);
}

void load_weights(const std::string& path) {
  if (auto problem = data_file_problem(path, Max_Weights_File_Bytes)) throw Weights_Error(*problem);
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Weights_Error("unable to open file \"" + path + "\"");
  std::vector<unsigned char> bytes(Weights_File_Bytes);
  in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
  // The buffer starts zero-filled, so it is cut to the bytes that really arrived; otherwise the
  // missing tail of a short file would pass as zero weights.
  bytes.resize(std::size_t(in.gcount()));
  decode_weights(bytes);
}

void write_weights(std::ostream& out, std::span<const std::int32_t> weights) {
  if (weights.size() != std::size_t(Weight_Count))
    throw Weights_Error("a weight table has " + std::to_string(Weight_Count) + " entries, not " +
                        std::to_string(weights.size()));
  // The whole table is checked and encoded here first, so a weight out of range throws before
  // anything reaches the stream.
  std::vector<char> bytes(Weights_File_Bytes);
  for (int i = 0; i < Weight_Count; ++i) {
    const std::int32_t w = weights[i];
    // The cast to 16 bits below would wrap silently: 32768 would be read back as -32768.
    if (w < std::numeric_limits<std::int16_t>::min() || w > std::numeric_limits<std::int16_t>::max())
      throw Weights_Error("weight " + std::to_string(i) + " (" + std::to_string(w) + ") does not fit in 16 bits");
    bytes[2 * i] = char(std::uint16_t(w) >> 8);
    bytes[2 * i + 1] = char(std::uint16_t(w) & 0xFF);
  }
  out.write(bytes.data(), std::streamsize(bytes.size()));
}

void save_weights(const std::string& path, std::span<const std::int32_t> weights) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw Weights_Error("unable to create file \"" + path + "\"");
  write_weights(out, weights);
  // Closing flushes the buffered bytes, so the test after it also catches a failure that shows up
  // only then, such as a full disk.
  out.close();
  if (!out) throw Weights_Error("error while writing file \"" + path + "\"");
}

namespace {

struct Named_Feature {
  const char* name;
  int index;   // first index in a half
  int window;  // the window number 0..9 for patterns, -1 otherwise
};

constexpr Named_Feature Named_Features[] = {
    {"men", Men_Index, -1},
    {"first-king", First_King_Index, -1},
    {"further-kings", Further_Kings_Index, -1},
    {"king-square", King_Square_Index, -1},
    {"safe-reach", Safe_Reach_Index, -1},
    {"unsafe-reach", Unsafe_Reach_Index, -1},
    {"balance", Balance_Index, -1},
    {"window-1", Windows[0].first, 0},
    {"window-2", Windows[1].first, 1},
    {"window-3", Windows[2].first, 2},
    {"window-4", Windows[3].first, 3},
    {"window-5", Windows[4].first, 4},
    {"window-6", Windows[5].first, 5},
    {"window-7", Windows[6].first, 6},
    {"window-8", Windows[7].first, 7},
    {"window-9", Windows[8].first, 8},
    {"window-10", Windows[9].first, 9},
};

const Named_Feature* find_feature(const std::string& name) {
  for (const Named_Feature& f : Named_Features)
    if (name == f.name) return &f;
  return nullptr;
}

// A decimal integer filling the whole token, within [low, high].
bool read_int(const std::string& token, long low, long high, long& value) {
  // Seven characters hold any 16-bit value with its sign and keep the number far inside the range
  // of long.
  if (token.empty() || token.size() > 7) return false;
  std::size_t used = 0;
  try {
    value = std::stol(token, &used);
  } catch (const std::exception&) {
    return false;
  }
  // stol stops at the first character it cannot use: "12x" gives 12 with used == 2, and the length
  // test refuses it.
  return used == token.size() && value >= low && value <= high;
}

// The weight index named by a feature and its entry token (empty when the
// feature has a single entry), or -1.
int entry_index(const Named_Feature& f, const std::vector<std::string>& entry) {
  if (f.index == King_Square_Index) {
    long square;
    if (entry.size() != 1 || !read_int(entry[0], 1, 50, square)) return -1;
    return King_Square_Index + int(square) - 1;
  }
  if (f.window < 0) return entry.empty() ? f.index : -1;
  const Window& w = Windows[f.window];
  // The exact length, with the digit test below, keeps the offset under 3^size and so inside this
  // window's entries.
  if (entry.size() != 1 || int(entry[0].size()) != w.size) return -1;
  int offset = 0;
  for (char c : entry[0]) {
    if (c < '0' || c > '2') return -1;
    // Reads the digits as a base-3 number: "102" goes 1, 3, 11.
    offset = 3 * offset + (c - '0');
  }
  return w.first + offset;
}

}  // namespace

std::vector<std::int32_t> parse_description(std::istream& in) {
  std::vector<std::int32_t> weights(Weight_Count, 0);
  // One flag per feature entry, not per weight, because a line sets the opening and the ending
  // weight together.
  std::vector<bool> seen(Half_Size, false);
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    const auto fail = [number](const std::string& what) {
      throw Weights_Error("line " + std::to_string(number) + ": " + what);
    };
    line = line.substr(0, line.find('#'));
    std::istringstream words(line);
    std::vector<std::string> tokens;
    for (std::string t; words >> t;) tokens.push_back(t);
    if (tokens.empty()) continue;

    const Named_Feature* f = find_feature(tokens[0]);
    if (f == nullptr) fail("unknown feature \"" + tokens[0] + "\"");
    // Three tokens are the least that keep the entry range below valid; with exactly three it is
    // empty. "king-square 28 5 -3" gives the entry "28".
    if (tokens.size() < 3) fail("expected \"<feature> [<entry>] <opening> <ending>\"");
    const std::vector<std::string> entry(tokens.begin() + 1, tokens.end() - 2);
    const int index = entry_index(*f, entry);
    if (index < 0) fail("bad entry for feature \"" + tokens[0] + "\"");
    if (seen[index]) fail("weight given twice");
    seen[index] = true;

    long opening, ending;
    const long low = std::numeric_limits<std::int16_t>::min(), high = std::numeric_limits<std::int16_t>::max();
    if (!read_int(tokens[tokens.size() - 2], low, high, opening) ||
        !read_int(tokens[tokens.size() - 1], low, high, ending))
      fail("weights must be integers from -32768 to 32767");
    weights[index] = std::int32_t(opening);
    weights[Half_Size + index] = std::int32_t(ending);
  }
  // getline also stops on a read error; without this test a description cut short would be
  // returned as complete.
  if (in.bad()) throw Weights_Error("error while reading the description");
  return weights;
}
