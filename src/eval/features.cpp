/*
 * Collects the features that for_each_feature emits into one list, merging repeated indices.
 */
#include "eval/features.h"

Feature_List list_features(const Pos& pos) {
  Feature_List list;
  list.phase = pos.rows_to_go();
  for_each_feature(pos, [&](int index, int value) {
    for (int i = 0; i < list.count; ++i)
      if (list.entries[i].index == index) {
        list.entries[i].value += value;
        return;
      }
    list.entries[list.count++] = {index, value};
  });
  // Compacts in place; kept never passes i, so no unread entry is overwritten.
  int kept = 0;
  for (int i = 0; i < list.count; ++i)
    if (list.entries[i].value != 0) list.entries[kept++] = list.entries[i];
  list.count = kept;
  return list;
}
