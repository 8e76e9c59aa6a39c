// The sort by names replays the selection sort exactly, under the C locale (ICU's root collation).

#include "model/sort_replay_cases.inc"
