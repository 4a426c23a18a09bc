// The values a host's process calls set, kept for the edit controller:
// taken once each, the latest of each, and forgotten where the host set one
// since.

#include "guards/ValuesFromProcess.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
using tarnwick::guards::ValuesFromProcess;

std::map<size_t, float> taken (ValuesFromProcess& values)
{
    std::map<size_t, float> result;
    values.takeEach ([&] (size_t index, float value) { result[index] = value; });
    return result;
}

TEST (ValuesFromProcess, GivesTheLatestValueOfEachOnceAndNoneThatWasForgotten)
{
    ValuesFromProcess values;
    values.resize (4);
    EXPECT_TRUE (taken (values).empty());

    values.keep (0, 0.25f);
    values.keep (2, 0.5f);
    values.keep (2, 0.75f);
    values.keep (3, 1.0f);
    values.forget (3);
    values.keep (4, 1.0f); // past the parameters
    values.forget (99);

    EXPECT_EQ (taken (values), (std::map<size_t, float> { { 0, 0.25f }, { 2, 0.75f } }));
    EXPECT_TRUE (taken (values).empty());

    values.keep (3, 0.125f);
    EXPECT_EQ (taken (values), (std::map<size_t, float> { { 3, 0.125f } }));
}

TEST (ValuesFromProcess, KeepsNothingBeforeItIsSized)
{
    ValuesFromProcess values;
    values.keep (0, 1.0f);
    values.forget (0);
    EXPECT_TRUE (taken (values).empty());
}
} // namespace
