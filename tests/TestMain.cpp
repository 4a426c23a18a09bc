#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// JUCE wants its message manager for parameters, attachments and hosting.
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
