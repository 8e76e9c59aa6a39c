// The sort by names replays the selection sort exactly, under a Russian locale, where Cyrillic
// letters collate in alphabet order rather than in the order of their bytes.

#include "model/sort_replay_cases.inc"
