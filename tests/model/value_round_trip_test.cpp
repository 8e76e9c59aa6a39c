// Parameter values through a save and a reload under the C locale ("." as the decimal separator).

#include "model/ValueRoundTrip.h"

namespace {

using model_round_trip::ValueRoundTripTest;

// Same shared body as the Ru test of this name, so a failure in just one of the two points at the
// decimal separator.
TEST_F(ValueRoundTripTest, FloatsThatTheWriterCouldNotExpressReadBack) {
    model_round_trip::FloatsThatTheWriterCouldNotExpressReadBack(recorder);
}

TEST_F(ValueRoundTripTest, FullPrecisionFloatsReadBackAsThemselves) {
    model_round_trip::FullPrecisionFloatsReadBackAsThemselves(recorder);
}

TEST_F(ValueRoundTripTest, RandomFloatsRoundTrip) {
    model_round_trip::RandomFloatsRoundTrip(recorder);
}

TEST_F(ValueRoundTripTest, IntegersKeepEveryDigit) {
    model_round_trip::IntegersKeepEveryDigit(recorder);
}

TEST_F(ValueRoundTripTest, ListValuesReadBackAsTheSameNumber) {
    model_round_trip::ListValuesReadBackAsTheSameNumber(recorder);
}

// A new shared body needs a test here and a Ru one in the other file to run under both locales.
TEST_F(ValueRoundTripTest, RandomListsRoundTrip) {
    model_round_trip::RandomListsRoundTrip(recorder);
}

// This body works without the recorder.
TEST_F(ValueRoundTripTest, TextsMadeInPlaceAreTheSavedTexts) {
    model_round_trip::TextsMadeInPlaceAreTheSavedTexts();
}

}  // namespace
