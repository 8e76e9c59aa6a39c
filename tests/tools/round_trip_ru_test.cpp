// Load, save, load again and save again give the same bytes, under a Russian locale ("," as the
// decimal separator).

#include "tools/RoundTrip.h"

namespace {

TEST(RoundTripRu, TheSecondSaveRepeatsTheFirst) {
    for (const tools_test::RoundTripCase& c :
         {tools_test::ExamplesCase(), tools_test::LooseCase(','),
          tools_test::LostValuesCase(',')}) {
        tools_test::CheckRoundTrip(c);
    }
}

TEST(RoundTripRu, RandomSetsOfFilesComeBack) {
    tools_test::CheckRandomRoundTrips(',');
}

}  // namespace
