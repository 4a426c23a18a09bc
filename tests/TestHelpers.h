#pragma once

#include "PluginProcessor.h"
#include "MessageLoop.h"
#include "dsp/FastMath.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>

namespace tarnwick::test
{
constexpr double pi = 3.141592653589793;

/** Runs the body once for each path the stages' vector code has on this
    processor (eight lanes where it has AVX2, four, and the plain code), with
    the path named in any failure, and leaves the processor's own in use. */
template <typename Body>
void onEveryLanePath (Body&& body)
{
    using fastmath::Lanes;

    for (const auto lanes : { Lanes::eight, Lanes::four, Lanes::one })
    {
        if ((int) lanes > (int) fastmath::processorLanes())
            continue;

        SCOPED_TRACE (testing::Message() << (int) lanes << " lane(s)");
        fastmath::lanesInUse = lanes;
        body();
        fastmath::lanesInUse = fastmath::processorLanes();
    }
}

/** A processor with the given channel layout (1 or 2), prepared. */
inline std::unique_ptr<TarnwickAudioProcessor> makeProcessor (int channels = 2, double sampleRate = 48000.0,
                                                              int blockSize = 512)
{
    auto processor = std::make_unique<TarnwickAudioProcessor>();
    const auto set = juce::AudioChannelSet::canonicalChannelSet (channels);
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    EXPECT_TRUE (processor->setBusesLayout (layout));
    processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor->prepareToPlay (sampleRate, blockSize);
    return processor;
}

/** Sets a parameter to a value in its own range, as the host would. */
inline void setParameter (juce::AudioProcessor& processor, const juce::String& id, float value)
{
    auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (
        dynamic_cast<TarnwickAudioProcessor&> (processor).apvts.getParameter (id));
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

/** Runs the whole buffer through the processor in blocks of the given size. */
inline void processInBlocks (juce::AudioProcessor& processor, juce::AudioBuffer<float>& audio, int blockSize)
{
    juce::MidiBuffer midi;

    for (int start = 0; start < audio.getNumSamples(); start += blockSize)
    {
        const int length = juce::jmin (blockSize, audio.getNumSamples() - start);
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), audio.getNumChannels(), start, length);
        processor.processBlock (block, midi);
    }
}

inline juce::AudioBuffer<float> sine (int channels, int length, double frequency, double sampleRate, float amplitude)
{
    juce::AudioBuffer<float> buffer (channels, length);

    for (int i = 0; i < length; ++i)
        for (int c = 0; c < channels; ++c)
            buffer.setSample (c, i, amplitude * (float) std::sin (2.0 * pi * frequency * i / sampleRate));

    return buffer;
}

inline juce::AudioBuffer<float> noise (int channels, int length, float amplitude, juce::int64 seed)
{
    juce::Random random (seed);
    juce::AudioBuffer<float> buffer (channels, length);

    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
            buffer.setSample (c, i, amplitude * (random.nextFloat() * 2.0f - 1.0f));

    return buffer;
}

/** Amplitude of the component at `frequency` in samples [start, end) of a
    channel, by least squares against a sine and a cosine. */
inline double amplitudeAt (const juce::AudioBuffer<float>& buffer, int channel, double frequency, double sampleRate,
                           int start, int end)
{
    double ss = 0, sc = 0, cc = 0, xs = 0, xc = 0;

    for (int i = start; i < end; ++i)
    {
        const double s = std::sin (2.0 * pi * frequency * i / sampleRate);
        const double c = std::cos (2.0 * pi * frequency * i / sampleRate);
        const double x = buffer.getSample (channel, i);
        ss += s * s; sc += s * c; cc += c * c; xs += x * s; xc += x * c;
    }

    const double det = ss * cc - sc * sc;
    const double a = (xs * cc - xc * sc) / det;
    const double b = (xc * ss - xs * sc) / det;
    return std::hypot (a, b);
}

/** The output clipper's curve, written out from its definition. */
inline float clipped (float x)
{
    constexpr float threshold = 0.891251f, knee = 0.09874898f;
    const float magnitude = std::abs (x);

    if (magnitude <= threshold)
        return x;

    const float y = threshold + knee * std::tanh ((magnitude - threshold) / knee);
    return x < 0 ? -y : y;
}

using tarnwick::runMessageLoop;

/** Every sample of the two buffers equal to the bit, or where the first
    difference is. */
inline ::testing::AssertionResult identical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return ::testing::AssertionFailure() << "different sizes";

    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            if (! tarnwick::fastmath::sameBits (a.getSample (c, i), b.getSample (c, i)))
                return ::testing::AssertionFailure() << a.getSample (c, i) << " against " << b.getSample (c, i)
                                                     << " at " << c << ":" << i;

    return ::testing::AssertionSuccess();
}

/** An audio thread: noise blocks through the processor, about as often as
    real time would have them, until it goes out of scope. Each processed
    block is handed to `inspect`, on the audio thread. */
class BackgroundAudio
{
public:
    BackgroundAudio (juce::AudioProcessor& processor, int blockSize, float amplitude,
                     std::function<void (const juce::AudioBuffer<float>&)> inspect = {})
        : thread ([this, &processor, blockSize, amplitude, inspect]
          {
              juce::AudioBuffer<float> block (2, blockSize);
              juce::MidiBuffer midi;
              juce::Random random (blockSize);

              while (running)
              {
                  for (int c = 0; c < 2; ++c)
                      for (int i = 0; i < blockSize; ++i)
                          block.setSample (c, i, amplitude * (random.nextFloat() * 2.0f - 1.0f));

                  processor.processBlock (block, midi);

                  if (inspect)
                      inspect (block);

                  std::this_thread::sleep_for (std::chrono::microseconds (300));
              }
          })
    {
    }

    ~BackgroundAudio()
    {
        running = false;
        thread.join();
    }

private:
    std::atomic<bool> running { true };
    std::thread thread;
};

inline bool allFiniteAndBounded (const juce::AudioBuffer<float>& buffer, float bound)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (c, i)) || std::abs (buffer.getSample (c, i)) > bound)
                return false;

    return true;
}
} // namespace tarnwick::test
