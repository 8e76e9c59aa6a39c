// Parameter values through a save and a reload under a Russian locale ("," as the decimal
// separator).

#include "model/ValueRoundTrip.h"

namespace {

using model_round_trip::ValueRoundTripTest;

// The body is shared with the unprefixed test in value_round_trip_test.cpp, so a changed
// expectation there applies under both decimal separators; the Ru prefix keeps the two apart in
// reports.
TEST_F(ValueRoundTripTest, RuFloatsThatTheWriterCouldNotExpressReadBack) {
    model_round_trip::FloatsThatTheWriterCouldNotExpressReadBack(recorder);
}

TEST_F(ValueRoundTripTest, RuFullPrecisionFloatsReadBackAsThemselves) {
    model_round_trip::FullPrecisionFloatsReadBackAsThemselves(recorder);
}

TEST_F(ValueRoundTripTest, RuRandomFloatsRoundTrip) {
    model_round_trip::RandomFloatsRoundTrip(recorder);
}

TEST_F(ValueRoundTripTest, RuIntegersKeepEveryDigit) {
    model_round_trip::IntegersKeepEveryDigit(recorder);
}

TEST_F(ValueRoundTripTest, RuListValuesReadBackAsTheSameNumber) {
    model_round_trip::ListValuesReadBackAsTheSameNumber(recorder);
}

// The fixture's recorder goes into the shared body, as in the tests above.
TEST_F(ValueRoundTripTest, RuRandomListsRoundTrip) {
    model_round_trip::RandomListsRoundTrip(recorder);
}

// Takes no recorder, unlike the other bodies called here.
TEST_F(ValueRoundTripTest, RuTextsMadeInPlaceAreTheSavedTexts) {
    model_round_trip::TextsMadeInPlaceAreTheSavedTexts();
}

}  // namespace
