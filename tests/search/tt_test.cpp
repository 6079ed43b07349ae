/*
 * These tests pin down how the transposition table keeps, merges and evicts entries, and how it is
 * sized. Keys are built by hand: the low 32 bits pick a bucket of four entries and the high 32
 * bits tell the entries in it apart, so a test can fill one bucket and watch which entry gives
 * way. Most checks go through a small helper that turns a probe's output arguments into one value.
 * The date counts searches, and tests of replacement advance it between stores to make earlier
 * entries old. The last tests cover sizes, refusal of oversized tables, and use from several
 * threads.
 */
#include "search/tt.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <thread>
#include <vector>

// A table that cannot be allocated must be reported by the engine itself;
// let the sanitizer's allocator return null instead of ending the test.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

namespace {

// Keys that share the low 32 bits fall into the same bucket.
constexpr std::uint64_t key_in_bucket(std::uint32_t lock, std::uint32_t index) {
  // The cast comes before the shift, as shifting a 32-bit value by 32 is undefined. Lock 7 with
  // index 8 gives 0x0000000700000008.
  return static_cast<std::uint64_t>(lock) << 32 | index;
}

struct Found {
  bool hit;
  int move, depth, flags, score;
};

Found look(const TT& table, std::uint64_t key) {
  // Zeroed first, so the fields have defined values even where a probe reports a miss without
  // writing them.
  Found f{};
  f.hit = table.probe(key, f.move, f.depth, f.flags, f.score);
  return f;
}

class Table : public ::testing::Test {
 protected:
  // 64 entries make 16 buckets, so the indexes used below (0, 4, 8, 12, 16, 32) each start a
  // different bucket.
  void SetUp() override { table.set_size(64); }
  TT table;
};

TEST_F(Table, ClearedTableFindsOnlyKeysWithZeroUpperHalf) {
  table.store(key_in_bucket(7, 8), 100, 5, TT_Exact, 30);
  // Moves the date off 0, so that the check after clear() shows a reset and not just the initial
  // value.
  table.inc_date();
  table.clear();
  EXPECT_EQ(table.date(), 0);
  EXPECT_FALSE(look(table, key_in_bucket(7, 8)).hit);
  // An empty entry has lock 0 and so matches this key. Such a hit is told from a stored result by
  // its zero flags and move.
  Found empty = look(table, key_in_bucket(0, 8));
  EXPECT_TRUE(empty.hit);
  EXPECT_EQ(empty.flags, 0);
  EXPECT_EQ(empty.move, 0);
}

TEST_F(Table, StoreThenProbeGivesTheStoredFields) {
  table.store(key_in_bucket(1, 0), 0xABC, 12, TT_Lower, -1895);
  Found f = look(table, key_in_bucket(1, 0));
  ASSERT_TRUE(f.hit);
  EXPECT_EQ(f.move, 0xABC);
  EXPECT_EQ(f.depth, 12);
  EXPECT_EQ(f.flags, TT_Lower);
  EXPECT_EQ(f.score, -1895);
  EXPECT_FALSE(look(table, key_in_bucket(2, 0)).hit);
  EXPECT_FALSE(look(table, key_in_bucket(1, 4)).hit);  // same lock, other bucket
}

TEST_F(Table, HitKeepsMoveAndDeeperResults) {
  const std::uint64_t key = key_in_bucket(9, 12);
  table.store(key, 77, 7, TT_Exact, 40);
  table.store(key, 0, 7, TT_Lower, 55);  // no move: the old one stays
  Found f = look(table, key);
  EXPECT_EQ(f.move, 77);
  EXPECT_EQ(f.score, 55);
  EXPECT_EQ(f.flags, TT_Lower);  // other score: flags are not merged
  table.store(key, 88, 3, TT_Upper, -10);  // shallower: ignored
  f = look(table, key);
  EXPECT_EQ(f.move, 77);
  EXPECT_EQ(f.depth, 7);
  EXPECT_EQ(f.flags, TT_Lower);
  EXPECT_EQ(f.score, 55);
  table.store(key, 88, 9, TT_Upper, -10);  // deeper: replaces
  f = look(table, key);
  EXPECT_EQ(f.move, 88);
  EXPECT_EQ(f.depth, 9);
}

TEST_F(Table, BoundsAtTheSameDepthAndScoreMergeToExact) {
  const std::uint64_t key = key_in_bucket(3, 4);
  table.store(key, 5, 4, TT_Upper, 20);
  // At most 20 and at least 20 at the same depth means exactly 20. The move comes from the later
  // store.
  table.store(key, 6, 4, TT_Lower, 20);
  Found f = look(table, key);
  EXPECT_EQ(f.flags, TT_Exact);
  EXPECT_EQ(f.move, 6);
}

TEST_F(Table, ReplacesShallowestOfTheCurrentSearch) {
  const int depths[] = {9, 2, 2, 5};
  for (std::uint32_t i = 0; i < 4; i++) table.store(key_in_bucket(10 + i, 16), 1, depths[i], TT_Exact, 0);
  // The bucket is full with depths 9, 2, 2 and 5. The new entry gets in although it is shallower
  // than all of them.
  table.store(key_in_bucket(20, 16), 1, 1, TT_Exact, 0);
  EXPECT_TRUE(look(table, key_in_bucket(10, 16)).hit);
  EXPECT_FALSE(look(table, key_in_bucket(11, 16)).hit);  // first of the two depth-2 entries
  EXPECT_TRUE(look(table, key_in_bucket(12, 16)).hit);
  EXPECT_TRUE(look(table, key_in_bucket(13, 16)).hit);
  EXPECT_TRUE(look(table, key_in_bucket(20, 16)).hit);
}

TEST_F(Table, ReplacesAnOlderSearchFirstWhateverItsDepth) {
  table.store(key_in_bucket(10, 16), 1, 9, TT_Exact, 0);
  table.inc_date();
  table.store(key_in_bucket(11, 16), 1, 2, TT_Exact, 0);  // empty entries go before the old one
  table.store(key_in_bucket(12, 16), 1, 2, TT_Exact, 0);
  table.store(key_in_bucket(13, 16), 1, 5, TT_Exact, 0);
  EXPECT_TRUE(look(table, key_in_bucket(10, 16)).hit);
  // Full again: depth 9 from date 0 against depths 2, 2 and 5 from date 1. Age decides before
  // depth.
  table.store(key_in_bucket(20, 16), 1, 1, TT_Exact, 0);
  EXPECT_FALSE(look(table, key_in_bucket(10, 16)).hit);
  for (std::uint32_t lock : {11u, 12u, 13u, 20u}) EXPECT_TRUE(look(table, key_in_bucket(lock, 16)).hit);
}

TEST_F(Table, ShallowerStoreRefreshesTheDate) {
  const std::uint64_t deep = key_in_bucket(10, 32);
  table.store(deep, 1, 7, TT_Exact, 0);
  table.inc_date();
  table.store(deep, 1, 3, TT_Exact, 0);  // only the date changes
  for (std::uint32_t i = 11; i < 14; i++) table.store(key_in_bucket(i, 32), 1, 1, TT_Exact, 0);
  // Without the refreshed date, the deep entry would be the only old one here and would be evicted
  // despite its depth of 7.
  table.store(key_in_bucket(20, 32), 1, 1, TT_Exact, 0);
  EXPECT_TRUE(look(table, deep).hit);  // current now, so a shallow entry went instead
  EXPECT_FALSE(look(table, key_in_bucket(11, 32)).hit);
}

TEST_F(Table, DatesWrapAfterSixteenSearches) {
  for (int i = 0; i < 15; i++) table.inc_date();
  EXPECT_EQ(table.date(), 15);
  table.inc_date();
  EXPECT_EQ(table.date(), 0);
}

TEST(TableSize, UnsizedTableIsOneUsableBucket) {
  TT table;
  EXPECT_EQ(table.size(), 4u);
  // The largest possible index must still be reduced to the single bucket of four entries.
  EXPECT_FALSE(look(table, key_in_bucket(3, 0xFFFFFFFF)).hit);
  table.store(key_in_bucket(3, 0xFFFFFFFF), 12, 2, TT_Upper, -5);
  EXPECT_EQ(look(table, key_in_bucket(3, 0xFFFFFFFF)).move, 12);
}

TEST(TableSize, SizesComeFromTheSettingAndKeepWholeBuckets) {
  settings::init();
  // The setting is an exponent: 10 gives 2^10 = 1024 entries. It has to be in force before
  // set_size() is called without an argument.
  settings::set("tt-size", "10");
  settings::update();
  TT table;
  table.set_size();
  EXPECT_EQ(table.size(), 1024u);
  struct Case {
    std::size_t wanted, entries;
  };
  // Sizes round down to a power of two, 100 to 64, but never below one bucket, even for 0.
  for (Case c : {Case{4, 4}, Case{1, 4}, Case{0, 4}, Case{100, 64}, Case{1 << 17, 1 << 17}, Case{1 << 10, 1 << 10}}) {
    table.set_size(c.wanted);
    EXPECT_EQ(table.size(), c.entries);
    const std::uint64_t last_bucket = key_in_bucket(5, static_cast<std::uint32_t>(c.entries - 1));
    table.store(last_bucket, 9, 3, TT_Exact, 1);
    EXPECT_EQ(look(table, last_bucket).move, 9);
  }
  // The smallest table is one bucket: every key lands in it, none outside.
  table.set_size(4);
  // Locks start at 1 because lock 0 would match an empty entry. The unsigned product wraps,
  // scattering the indexes over the 32-bit range.
  for (std::uint32_t i = 1; i <= 50; i++) table.store(key_in_bucket(i, i * 2654435761u), 1, i % 7, TT_Lower, 0);
  int hits = 0;
  for (std::uint32_t i = 1; i <= 50; i++) hits += look(table, key_in_bucket(i, i * 2654435761u)).hit;
  // All 50 locks differ, so exactly the four entries of the one bucket can answer.
  EXPECT_EQ(hits, 4);
}

TEST(TableSize, TablesLargerThanThePhysicalMemoryAreRefused) {
  const std::uint64_t gib = std::uint64_t{1} << 30;
  // An entry takes 16 bytes: 2^24 entries need 256 MiB, 2^29 need 8 GiB and 2^30 need 16 GiB.
  EXPECT_EQ(tt_size_problem(std::size_t{1} << 24, 8 * gib), std::nullopt);
  EXPECT_EQ(tt_size_problem(std::size_t{1} << 29, 8 * gib), std::nullopt);  // exactly the memory
  EXPECT_EQ(tt_size_problem(std::size_t{1} << 30, 8 * gib),
            "the transposition table of 1073741824 entries (16384 MiB) is larger than the physical "
            "memory (8192 MiB): lower tt-size");
  EXPECT_EQ(tt_size_problem(std::size_t{1} << 30, 0), std::nullopt);  // memory unknown
  EXPECT_GT(physical_memory(), std::uint64_t{1} << 24);

  // This style runs the death test in a freshly started process instead of a bare fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TT table;
  EXPECT_EXIT(table.set_size(std::size_t{1} << 56), ::testing::ExitedWithCode(1),
              "(^|\n)the transposition table of 72057594037927936 entries .* is larger than the physical memory");
}

// Many threads storing and probing the same few buckets: every field read
// back must be one that some thread wrote.
TEST(TableParallel, ConcurrentStoresAndProbesStayWellFormed) {
  TT table;
  table.set_size(256);
  std::vector<std::thread> threads;
  std::atomic<int> bad{0};
  for (int t = 0; t < 4; t++) {
    threads.emplace_back([&, t] {
      std::mt19937_64 random(t);
      for (int i = 0; i < 20000; i++) {
        // The mask leaves 8 bits of lock and 8 of index, so every index lies within the 256
        // entries and threads often meet in a bucket.
        const std::uint64_t key = random() & 0x0000'00FF'0000'00FFull;
        const int depth = static_cast<int>(key >> 32) % 20;
        // Every field follows from the depth, 0 to 19: moves are 1 to 20 and scores -19 to 0. The
        // check below relies on these ranges.
        table.store(key, depth + 1, depth, TT_Lower, -depth);
        int move, d, flags, score;
        // The variables are read only after a hit, thanks to the short circuit. Flags of 0 are
        // accepted because lock 0 can match an empty entry.
        if (table.probe(random() & 0x0000'00FF'0000'00FFull, move, d, flags, score) &&
            (d >= 20 || move > 20 || score > 0 || score < -19 || (flags != 0 && flags != TT_Lower)))
          bad++;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(bad, 0);
}

}  // namespace
