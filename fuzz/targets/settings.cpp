// The settings file reader: any text is read or refused with a message, and
// the typed variables taken from what was read stay within their ranges.
#include <sstream>

#include "base/settings.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The settings are global and libFuzzer feeds many inputs to one process, so each run starts
  // with init to keep the last input from showing through.
  settings::init();
  std::istringstream in(as_text(data, size));
  // A true result from read or try_update means refusal; the checks below apply only when both
  // return false.
  if (settings::read(in)) return 0;
  if (settings::try_update()) return 0;
  check(settings::threads >= 1 && settings::threads <= settings::Max_Threads, "threads in range");
  check(settings::smp == (settings::threads > 1), "smp follows threads");
  check(settings::tt_entries >= 1 << settings::Min_TT_Size &&
            settings::tt_entries <= 1 << settings::Max_TT_Size,
        "table size in range");
  // Clearing the lowest set bit leaves zero for a power of two: 8 & 7 is 0, but 6 & 5 is 4. Zero
  // would pass too, but the range check before has ruled it out.
  check((settings::tt_entries & (settings::tt_entries - 1)) == 0, "table size a power of two");
  check(settings::bb == (settings::bb_size > 0), "bb follows bb-size");
  auto within = [](int value, settings::Int_Range range) { return value >= range.low && value <= range.high; };
  check(within(settings::book_margin, settings::Book_Margin_Range) && within(settings::bb_size, settings::BB_Size_Range) &&
            within(settings::dxp_port, settings::DXP_Port_Range) && within(settings::dxp_time, settings::DXP_Time_Range) &&
            within(settings::dxp_moves, settings::DXP_Moves_Range) && within(settings::dxp_games, settings::DXP_Games_Range),
        "integer settings in range");
  return 0;
}
