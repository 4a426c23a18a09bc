#include "PluginProcessor.h"
#include "PluginEditor.h"

#include <cmath>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>
#include <type_traits>
#include <unordered_set>

namespace
{
constexpr float repeaterThreshold = 0.1f;
constexpr float degraderThreshold = 0.0001f;
constexpr float percentToFactor = 0.01f;
constexpr float defaultRuin = 0.0f, defaultMix = 100.0f, defaultWidth = 100.0f;
constexpr int defaultVibe = 0;
constexpr double defaultBpm = 120.0;
constexpr double secondsPerBeatWithoutTempo = 0.5;
constexpr double captureSeconds = 4.0;
constexpr double fadeSeconds = 0.005;
constexpr int shortestSlice = 4;

constexpr float cutoffAtRuinZero = 20000.0f;
constexpr float cutoffLawBase = 0.15f;
constexpr float lowestCutoff = 200.0f;
constexpr float highestCutoff = 20000.0f;
// The filter's coefficient is the tangent of pi * cutoff / rate: it must stay
// below a quarter turn, so the cutoff stays just below half the sample rate.
constexpr double highestCutoffPerSampleRate = 0.49;

// About 600 dB above full scale: any larger input sample is treated as a
// glitch, like a NaN.
constexpr float largestUsableInput = 1.0e30f;

constexpr float clipperThreshold = 0.891251f; // -1 dBFS
constexpr float clipperKnee = 0.09874898f;    // ceiling 0.99

// A host position that far beyond a cycle would take the per-sample return
// longer than any session lasts; bounding it keeps the read offsets in int
// range whatever tempo the host reports.
constexpr double furthestRepeatPosition = 1 << 30;

juce::ParameterID idOf (const char* id) { return { id, 1 }; }

/** The fades of one pass of a slice: the first sample of a pass is silent, the
    gain rises over the fade in and falls over the fade out. The gain feeds the
    degrader's rounding, so it is the quotient itself: a multiplication by a
    reciprocal differs from it in the last bit at some offsets, enough to move
    a sample to the neighbouring quantisation step. */
class PassWindow
{
public:
    PassWindow (int passLength, float fadeInSamples, float fadeOutSamples) noexcept
        : length ((float) passLength),
          fadeIn (juce::jmin (length * 0.5f, fadeInSamples)),
          fadeOut (juce::jmin (length * 0.5f, fadeOutSamples)),
          fadeInDivisor (juce::jmax (fadeIn, 1.0f)),
          fadeOutDivisor (juce::jmax (fadeOut, 1.0f))
    {
    }

    float gainAt (int offset) const noexcept
    {
        const float k = (float) offset;
        float gain = 1.0f;

        if (k < fadeIn)
            gain = k / fadeInDivisor;
        else if (k > length - fadeOut)
            gain = (length - k) / fadeOutDivisor;

        return juce::jlimit (0.0f, 1.0f, gain);
    }

private:
    float length, fadeIn, fadeOut, fadeInDivisor, fadeOutDivisor;
};

/** a where `condition` holds, b elsewhere, chosen on the bits. To GCC a
    compare between floats may trap, so it keeps a ?: between floats as a
    branch and the loop around it scalar; this select lets a loop of them run
    four samples at a time, with the same values. */
inline float pick (bool condition, float a, float b) noexcept
{
    const auto mask = (std::uint32_t) 0 - (std::uint32_t) condition;
    std::uint32_t bitsOfA, bitsOfB;
    std::memcpy (&bitsOfA, &a, sizeof (a));
    std::memcpy (&bitsOfB, &b, sizeof (b));
    const std::uint32_t bits = (bitsOfA & mask) | (bitsOfB & ~mask);
    float result;
    std::memcpy (&result, &bits, sizeof (result));
    return result;
}

/** tanh to within 3e-7 of its value, from a rational function of degree
    13/6 (the form Eigen uses): a few times cheaper than std::tanh and free of
    branches. In the clipper it moves the output by less than 4e-8. */
inline float tanhWithinAFewParts (float x) noexcept
{
    constexpr float largest = 7.90531110763549805f; // tanh rounds to 1 from here

    x = pick (x < -largest, -largest, pick (x > largest, largest, x));
    const float x2 = x * x;

    float p = -2.76076847742355e-16f;
    p = p * x2 + 2.00018790482477e-13f;
    p = p * x2 - 8.60467152213735e-11f;
    p = p * x2 + 5.12229709037114e-08f;
    p = p * x2 + 1.48572235717979e-05f;
    p = p * x2 + 6.37261928875436e-04f;
    p = p * x2 + 4.89352455891786e-03f;

    float q = 1.19825839466702e-06f;
    q = q * x2 + 1.18534705686654e-04f;
    q = q * x2 + 2.26843463243900e-03f;
    q = q * x2 + 4.89352518554385e-03f;

    return x * p / q;
}

/** Whether a magnitude in the run exceeds the clipper's threshold. For floats
    of one sign the order of their bits is the order of their values, so the
    test runs on the bits of the magnitudes, four samples a step. A NaN counts
    as above; the clipper leaves it as it is. */
bool anyAboveClipperThreshold (const float* samples, int length) noexcept
{
    std::uint32_t threshold;
    std::memcpy (&threshold, &clipperThreshold, sizeof (threshold));
    bool any = false;

    for (int i = 0; i < length; ++i)
    {
        std::uint32_t bits;
        std::memcpy (&bits, samples + i, sizeof (bits));
        any |= (bits & 0x7fffffffu) > threshold;
    }

    return any;
}

/** The soft clipper on a run of samples: linear up to the threshold, then a
    tanh knee up to the ceiling. Every sample goes through the knee and the
    select keeps it only above the threshold, so the loop runs four samples
    a step. */
void clipGroup (float* samples, int length) noexcept
{
    for (int i = 0; i < length; ++i)
    {
        const float x = samples[i];
        const float magnitude = std::abs (x);
        const float knee = clipperThreshold + clipperKnee * tanhWithinAFewParts ((magnitude - clipperThreshold) / clipperKnee);
        samples[i] = pick (magnitude > clipperThreshold, std::copysign (knee, x), x);
    }
}

double finiteOr (const juce::Optional<double>& value, double fallback)
{
    return value.hasValue() && std::isfinite (*value) ? *value : fallback;
}
} // namespace

//==============================================================================
// Project files are shared, and the framework's XML parser trusts its input:
// it reads past the end of text that is not valid UTF-8, recurses once per
// level of nesting, expands DTD entities into themselves, and loops for ever
// on a processing instruction followed by text inside an element. So a state
// document reaches it only if it is plain, well-formed XML of the kind the
// plug-in writes: an optional declaration, then elements with quoted
// attributes (each name once per element), text, comments and the predefined
// or numeric character references, at most 64 levels deep.
namespace
{
class PlainXml
{
public:
    PlainXml (const char* begin, const char* finish) : c (begin), end (finish) {}

    bool isWellFormed()
    {
        skipSpaceAndComments();

        if (startsWith ("<?xml"))
        {
            if (! skipPast ("?>"))
                return false;

            skipSpaceAndComments();
        }

        if (! element())
            return false;

        skipSpaceAndComments();
        return c == end;
    }

private:
    static constexpr int deepestNesting = 64;

    const char* c;
    const char* end;

    bool startsWith (const char* prefix) const
    {
        const auto length = std::strlen (prefix);
        return (size_t) (end - c) >= length && std::memcmp (c, prefix, length) == 0;
    }

    bool skipPast (const char* terminator)
    {
        for (; c < end; ++c)
            if (startsWith (terminator))
                return (c += std::strlen (terminator)), true;

        return false;
    }

    static bool isSpace (char x) { return x == ' ' || x == '\t' || x == '\r' || x == '\n'; }
    static bool isNameChar (char x) { return juce::CharacterFunctions::isLetterOrDigit (x) || x == '_' || x == ':' || x == '-' || x == '.'; }

    void skipSpace() { while (c < end && isSpace (*c)) ++c; }

    void skipSpaceAndComments()
    {
        for (skipSpace(); startsWith ("<!--") && skipPast ("-->"); skipSpace()) {}
    }

    bool name (const char*& start)
    {
        start = c;

        if (c == end || ! (juce::CharacterFunctions::isLetter (*c) || *c == '_' || *c == ':'))
            return false;

        while (c < end && isNameChar (*c))
            ++c;

        return true;
    }

    /** &amp; &lt; &gt; &quot; &apos; or &#N; / &#xN; for a character that exists. */
    bool reference()
    {
        ++c;
        const auto* semicolon = std::find (c, end, ';');

        if (semicolon == end || semicolon - c > 10)
            return false;

        const juce::String body (c, (size_t) (semicolon - c));
        c = semicolon + 1;

        if (juce::StringArray { "amp", "lt", "gt", "quot", "apos" }.contains (body))
            return true;

        const bool hex = body.startsWith ("#x");
        const auto digits = body.substring (hex ? 2 : 1);

        if (! body.startsWith ("#") || digits.isEmpty() || ! digits.containsOnly (hex ? "0123456789abcdefABCDEF" : "0123456789"))
            return false;

        const auto code = hex ? digits.getHexValue64() : digits.getLargeIntValue();
        return code >= 1 && code <= 0x10ffff && ! (code >= 0xd800 && code <= 0xdfff);
    }

    bool attributes()
    {
        // An attribute may appear once in an element. The framework would keep
        // both copies of a repeated "value", and the check of its number would
        // see only the first.
        std::unordered_set<std::string_view> names;

        for (;;)
        {
            const bool spaced = c < end && isSpace (*c);
            skipSpace();

            if (c < end && (*c == '>' || *c == '/'))
                return true;

            const char* start;

            if (! spaced || ! name (start) || ! names.emplace (start, (size_t) (c - start)).second)
                return false;

            skipSpace();

            if (c == end || *c++ != '=')
                return false;

            skipSpace();

            if (c == end || (*c != '"' && *c != '\''))
                return false;

            const char quote = *c++;

            while (c < end && *c != quote)
                if (*c == '<' || (*c == '&' && ! reference()))
                    return false;
                else if (*c != '&')
                    ++c;

            if (c++ == end)
                return false;
        }
    }

    bool element()
    {
        const char* openNames[deepestNesting];
        size_t openLengths[deepestNesting];
        int depth = 0;

        for (;;)
        {
            if (c == end || *c != '<')
                return false;

            ++c;

            if (c < end && *c == '/')
            {
                ++c;
                const char* closing;

                if (depth == 0 || ! name (closing) || (size_t) (c - closing) != openLengths[depth - 1]
                    || std::memcmp (closing, openNames[depth - 1], openLengths[depth - 1]) != 0)
                    return false;

                skipSpace();

                if (c == end || *c++ != '>')
                    return false;

                if (--depth == 0)
                    return true;
            }
            else
            {
                const char* opening;

                if (depth == deepestNesting || ! name (opening))
                    return false;

                const auto length = (size_t) (c - opening);

                if (! attributes())
                    return false;

                if (*c == '/')
                {
                    if (++c == end || *c++ != '>')
                        return false;

                    if (depth == 0)
                        return true;
                }
                else
                {
                    ++c; // '>'
                    openNames[depth] = opening;
                    openLengths[depth] = length;
                    ++depth;
                }
            }

            if (! content())
                return false;
        }
    }

    /** Text, comments and references up to the next tag. */
    bool content()
    {
        while (c < end)
        {
            if (startsWith ("<!--"))
            {
                if (! skipPast ("-->"))
                    return false;
            }
            else if (*c == '<')
            {
                return true;
            }
            else if (*c == '&')
            {
                if (! reference())
                    return false;
            }
            else
            {
                ++c;
            }
        }

        return false;
    }
};
} // namespace

//==============================================================================
void Degrader::prepare (int numChannels)
{
    heldSample.assign ((size_t) juce::jmax (0, numChannels), 0.0f);
    holdCounter.assign ((size_t) juce::jmax (0, numChannels), 0);
}

int Degrader::characterOf (float vibeValue) noexcept
{
    // A NaN is what the parameter itself snaps to its first item; bounding
    // the rest keeps the cast to int defined and selects the same character.
    if (std::isnan (vibeValue))
        return tape;

    return (int) juce::jlimit ((float) tape, (float) digital, vibeValue);
}

void Degrader::setSettings (float amount, int character) noexcept
{
    struct Voicing
    {
        float bitSlope;
        float maxHold;
        float driveSlope;
    };

    const auto voicing = character == tape ? Voicing { -9.0f, 16.0f, 6.0f }
                       : character == tube ? Voicing { -10.0f, 24.0f, 10.0f }
                                           : Voicing { -12.0f, 48.0f, 16.0f };

    settings.amount = amount;
    settings.character = character;
    settings.halfLevels = std::exp2f (voicing.bitSlope * amount + 16.0f) * 0.5f;
    settings.hold = (int) (voicing.maxHold * amount);
    settings.drive = voicing.driveSlope * amount + 1.0f;
    settings.blend = juce::jlimit (0.0f, 1.0f, 1.2f * amount);
    settings.tanhOfBias = character == tube ? std::tanh (tubeBias) : 0.0f;
    settings.normaliser = character == tape ? juce::jmax (std::tanh (settings.drive), 0.001f)
                        : character == tube ? juce::jmax (std::tanh (settings.drive + tubeBias) - settings.tanhOfBias, 0.001f)
                                            : 1.0f;
}

void Degrader::process (juce::AudioBuffer<float>& buffer, float amount, int character) noexcept
{
    // Unchanged settings give the same figures: the power and the tangents
    // behind them are worth saving on small blocks.
    if (amount != settings.amount || character != settings.character)
        setSettings (amount, character);

    const float halfLevels = settings.halfLevels, drive = settings.drive, blend = settings.blend;
    const float normaliser = settings.normaliser, tanhOfBias = settings.tanhOfBias;
    const int hold = settings.hold;

    auto shape = [&] (float u) noexcept
    {
        if (character == tape) return std::tanh (u);
        if (character == tube) return std::tanh (u + tubeBias) - tanhOfBias;
        return juce::jlimit (-1.0f, 1.0f, u);
    };

    const int channels = juce::jmin (buffer.getNumChannels(), (int) heldSample.size());

    for (int c = 0; c < channels; ++c)
    {
        auto* samples = buffer.getWritePointer (c);
        int k = holdCounter[(size_t) c];
        float held = heldSample[(size_t) c];

        // Held samples come in runs: each run is one fill, each computed
        // sample starts the next run.
        for (int i = 0; i < buffer.getNumSamples();)
        {
            if (k >= hold)
            {
                const float x = samples[i];
                const float w = (shape (drive * x) / normaliser) * blend + x * (1.0f - blend);
                held = std::round (w * halfLevels) / halfLevels;
                samples[i++] = held;
                k = 0;
                continue;
            }

            const int run = juce::jmin (hold - k, buffer.getNumSamples() - i);
            std::fill (samples + i, samples + i + run, held);
            i += run;
            k += run;
        }

        holdCounter[(size_t) c] = k;
        heldSample[(size_t) c] = held;
    }
}

//==============================================================================
TarnwickAudioProcessor::TarnwickAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "PARAMS", createParameterLayout())
{
    ruinParam = apvts.getRawParameterValue ("RUIN");
    vibeParam = apvts.getRawParameterValue ("VIBE");
    mixParam = apvts.getRawParameterValue ("MIX");
    widthParam = apvts.getRawParameterValue ("WIDTH");
    freezeParam = apvts.getRawParameterValue ("FREEZE");
}

juce::AudioProcessorValueTreeState::ParameterLayout TarnwickAudioProcessor::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (std::make_unique<juce::AudioParameterFloat> (idOf ("RUIN"), "Ruin",
                                                             juce::NormalisableRange<float> (0.0f, 1.0f, 0.0001f), defaultRuin));
    layout.add (std::make_unique<juce::AudioParameterChoice> (idOf ("VIBE"), "Vibe",
                                                              juce::StringArray { "Tape", "Tube", "Digital" }, defaultVibe));
    layout.add (std::make_unique<juce::AudioParameterFloat> (idOf ("MIX"), "Mix",
                                                             juce::NormalisableRange<float> (0.0f, 100.0f, 0.1f), defaultMix));
    layout.add (std::make_unique<juce::AudioParameterFloat> (idOf ("WIDTH"), "Width",
                                                             juce::NormalisableRange<float> (0.0f, 150.0f, 0.1f), defaultWidth));
    layout.add (std::make_unique<juce::AudioParameterBool> (idOf ("FREEZE"), "Freeze", false));
    return layout;
}

//==============================================================================
const juce::String TarnwickAudioProcessor::getName() const { return "TARNWICK"; }
double TarnwickAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool TarnwickAudioProcessor::acceptsMidi() const { return false; }
bool TarnwickAudioProcessor::producesMidi() const { return false; }
bool TarnwickAudioProcessor::isMidiEffect() const { return false; }

int TarnwickAudioProcessor::getNumPrograms() { return 1; }
int TarnwickAudioProcessor::getCurrentProgram() { return 0; }
void TarnwickAudioProcessor::setCurrentProgram (int) {}
const juce::String TarnwickAudioProcessor::getProgramName (int) { return {}; }
void TarnwickAudioProcessor::changeProgramName (int, const juce::String&) {}

bool TarnwickAudioProcessor::hasEditor() const { return true; }

juce::AudioProcessorEditor* TarnwickAudioProcessor::createEditor()
{
    return new TarnwickAudioProcessorEditor (*this);
}

bool TarnwickAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();

    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;

    return layouts.getMainInputChannelSet() == out;
}

//==============================================================================
void TarnwickAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // A host can set a parameter to NaN; it is saved without a value, so
    // that it comes back at its default, as the audio path reads it.
    auto state = apvts.copyState();
    dropNonNumericValues (state);

    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void TarnwickAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (! isPlainDocument (data, sizeInBytes))
        return;

    const auto xml = getXmlFromBinary (data, sizeInBytes);

    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (apvts.state.getType().toString()))
        return;

    auto restored = juce::ValueTree::fromXml (*xml);
    dropNonNumericValues (restored);
    keepParametersItDoesNotName (restored);
    apvts.replaceState (restored);
}

bool TarnwickAudioProcessor::isPlainDocument (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes < 9)
        return false;

    const auto* bytes = static_cast<const char*> (data);
    const auto declaredLength = (int) juce::ByteOrder::littleEndianInt (bytes + 4);
    const auto* text = bytes + 8;
    const auto* end = text + juce::jmax (0, juce::jmin (sizeInBytes - 8, declaredLength));
    end = std::find (text, end, '\0');

    return juce::CharPointer_UTF8::isValidString (text, (int) (end - text)) && PlainXml (text, end).isWellFormed();
}

void TarnwickAudioProcessor::dropNonNumericValues (juce::ValueTree& state)
{
    // A value that is not a finite number counts as missing, like a child
    // without a value: its parameter takes its default.
    for (auto child : state)
    {
        const auto& value = child["value"];
        const bool finite = value.isString() ? isFiniteNumber (value.toString()) : std::isfinite ((double) value);

        if (child.hasProperty ("value") && ! finite)
            child.removeProperty ("value", nullptr);
    }
}

bool TarnwickAudioProcessor::isFiniteNumber (const juce::String& text)
{
    const auto trimmed = text.trim();
    auto c = trimmed.getCharPointer();
    const auto digits = [&c]
    {
        int count = 0;
        for (; c.isDigit(); ++c)
            ++count;
        return count;
    };

    if (*c == '-' || *c == '+')
        ++c;

    int mantissaDigits = digits();

    if (*c == '.')
    {
        ++c;
        mantissaDigits += digits();
    }

    if (mantissaDigits == 0)
        return false;

    if (*c == 'e' || *c == 'E')
    {
        ++c;

        if (*c == '-' || *c == '+')
            ++c;

        int leadingZeros = 0;
        for (; *c == '0'; ++c)
            ++leadingZeros;

        // The framework's parser adds up the exponent in an int, which a
        // shared project could overflow with a long one; any exponent of five
        // digits gives zero or infinity anyway, so such a value counts as
        // missing too.
        const int exponentDigits = digits();

        if (leadingZeros + exponentDigits == 0 || exponentDigits > 4)
            return false;
    }

    return c.isEmpty() && std::isfinite (trimmed.getDoubleValue());
}

void TarnwickAudioProcessor::keepParametersItDoesNotName (juce::ValueTree& restored) const
{
    // The container would set a parameter that the document leaves out to its
    // default. It keeps its value instead, written into the child the container
    // appends for it, so that saving again keeps it too.
    juce::StringArray ids;

    for (auto* parameter : getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
            ids.add (withId->getParameterID());

    ids.sortNatural();

    for (const auto& id : ids)
    {
        if (restored.getChildWithProperty ("id", id).isValid())
            continue;

        juce::ValueTree child ("PARAM");
        child.setProperty ("id", id, nullptr);

        if (const auto current = apvts.getRawParameterValue (id)->load(); std::isfinite (current))
            child.setProperty ("value", current, nullptr);

        restored.appendChild (child, nullptr);
    }
}

//==============================================================================
void TarnwickAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    const int numChannels = juce::jmax (getTotalNumInputChannels(), getTotalNumOutputChannels());

    currentSampleRate = sampleRate;
    captureLength = juce::jmax (1, (int) (sampleRate * captureSeconds));
    captureBuffer.setSize (numChannels, captureLength);
    fadeInSamples = fadeOutSamples = (float) (fadeSeconds * sampleRate);
    captureBuffer.clear();

    repeatPosition = freezePosition = 0.0;
    frozenLength = recordedLength = 0;
    freezeWasOn = freezeArmed = false;

    degrader.prepare (numChannels);

    toneFilter.prepare (sampleRate, numChannels);
    toneFilter.setCutoffFrequency (toneCutoffHz (0.0f, sampleRate));
    toneFilterRuin = 0.0f;

    dryBuffer.setSize (numChannels, juce::jmax (0, samplesPerBlock));
}

void TarnwickAudioProcessor::releaseResources() {}

void TarnwickAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    clearUnusedOutputChannels (buffer);
    const auto params = readParameters();
    const auto transport = readTransport();
    silenceUnusableInput (buffer);
    copyDry (buffer);

    if (params.ruin >= repeaterThreshold)
        applySliceRepeater (buffer, params.ruin, params.freeze, transport);

    if (params.ruin > degraderThreshold)
        degrader.process (buffer, params.ruin, params.vibe);

    applyToneFilter (buffer, params.ruin);

    if (buffer.getNumChannels() == 0)
        return;

    applyWidth (buffer, params.width);
    applyMix (buffer, params.mix);
    applyOutputClipper (buffer);
}

//==============================================================================
void TarnwickAudioProcessor::clearUnusedOutputChannels (juce::AudioBuffer<float>& buffer) const noexcept
{
    const int end = juce::jmin (getTotalNumOutputChannels(), buffer.getNumChannels());

    for (int c = getTotalNumInputChannels(); c < end; ++c)
        buffer.clear (c, 0, buffer.getNumSamples());
}

TarnwickAudioProcessor::BlockParameters TarnwickAudioProcessor::readParameters() const noexcept
{
    // A host can hand a parameter a NaN; the block then runs at its default.
    const auto finiteOr = [] (float value, float fallback) { return std::isfinite (value) ? value : fallback; };

    return { finiteOr (ruinParam->load(), defaultRuin),
             Degrader::characterOf (vibeParam->load()),
             finiteOr (mixParam->load(), defaultMix) * percentToFactor,
             finiteOr (widthParam->load(), defaultWidth) * percentToFactor,
             freezeParam->load() > 0.5f };
}

TarnwickAudioProcessor::Transport TarnwickAudioProcessor::readTransport() const
{
    Transport transport;

    if (auto* head = getPlayHead())
    {
        if (const auto position = head->getPosition())
        {
            transport.bpm = finiteOr (position->getBpm(), defaultBpm);
            transport.ppqPosition = finiteOr (position->getPpqPosition(), 0.0);
            transport.isPlaying = position->getIsPlaying();
        }
    }

    return transport;
}

void TarnwickAudioProcessor::silenceUnusableInput (juce::AudioBuffer<float>& buffer) noexcept
{
    // One NaN from upstream would otherwise stay in the tone filter's state and
    // the capture buffer until the next prepareToPlay. Silencing such samples
    // (and absurd ones, far beyond anything the stages can carry without
    // overflowing) keeps every stage finite.
    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        auto* samples = buffer.getWritePointer (c);

        for (int i = 0; i < buffer.getNumSamples(); ++i)
            samples[i] = std::abs (samples[i]) <= largestUsableInput ? samples[i] : 0.0f;
    }
}

void TarnwickAudioProcessor::copyDry (const juce::AudioBuffer<float>& buffer)
{
    dryBuffer.setSize (buffer.getNumChannels(), buffer.getNumSamples(), false, false, true);

    for (int c = 0; c < buffer.getNumChannels(); ++c)
        dryBuffer.copyFrom (c, 0, buffer, c, 0, buffer.getNumSamples());
}

//==============================================================================
// The repeater records the live part of each cycle into captureBuffer and
// plays it back for the rest of the cycle; a freeze loops one recorded slice.
void TarnwickAudioProcessor::applySliceRepeater (juce::AudioBuffer<float>& buffer, float ruin, bool freezeOn,
                                                 const Transport& transport) noexcept
{
    const int divisionIndex = juce::jlimit (0, 6, (int) std::floor ((ruin - 0.1f) / 0.9f * 7.0f));
    const double beats = divisionBeats[(size_t) divisionIndex];
    const double secondsPerBeat = transport.bpm > 0.0 ? 60.0 / transport.bpm : secondsPerBeatWithoutTempo;
    const int capacity = juce::jmin (captureLength, captureBuffer.getNumSamples());

    const double rawSlice = beats * secondsPerBeat * currentSampleRate;
    const int sliceLength = juce::jmin (capacity, rawSlice < shortestSlice ? shortestSlice
                                                                           : (int) juce::jmin ((double) capacity, rawSlice));

    const double cycleBeats = juce::jmax (beats, 1.0);
    const double rawCycle = cycleBeats * secondsPerBeat * currentSampleRate;
    const double cycleLength = rawCycle < sliceLength ? (double) sliceLength : juce::jmin ((double) capacity, rawCycle);

    if (transport.isPlaying)
    {
        double phase = std::fmod (transport.ppqPosition, cycleBeats);

        if (phase < 0.0)
            phase += cycleBeats;

        const double hostPosition = secondsPerBeat * phase * currentSampleRate;
        repeatPosition = hostPosition <= furthestRepeatPosition ? hostPosition : furthestRepeatPosition;
    }

    if (freezeOn && ! freezeWasOn)
        freezeArmed = true;

    if (! freezeOn)
    {
        freezeArmed = false;
        frozenLength = 0;
    }

    freezeWasOn = freezeOn;

    if (sliceLength < 1)
        return; // never prepared: nothing to record into

    const int channels = juce::jmin (buffer.getNumChannels(), preparedChannels());
    auto* const* io = buffer.getArrayOfWritePointers();
    auto* const* capture = captureBuffer.getArrayOfWritePointers();

    const PassWindow sliceWindow (sliceLength, fadeInSamples, fadeOutSamples);
    // A loop is a slice frozen earlier: its window only needs working out
    // while one is playing and the slice length has changed since.
    PassWindow loopWindow = frozenLength >= 1 && frozenLength != sliceLength
                                ? PassWindow (frozenLength, fadeInSamples, fadeOutSamples)
                                : sliceWindow;

    // The offset in the slice follows the position step by step; only a jump
    // (a wrap at the cycle's end) needs the division. A stereo block runs with
    // the channel count fixed at compile time, its channel loops unrolled.
    const auto run = [&] (auto channelCount)
    {
        int lastPosition = -2, k = 0;

        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            if (freezeArmed && recordedLength >= sliceLength)
            {
                frozenLength = sliceLength;
                freezePosition = 0.0;
                freezeArmed = false;
                loopWindow = sliceWindow;
            }

            if (freezeOn && frozenLength >= 1)
            {
                const int loopOffset = (int) freezePosition; // always below frozenLength
                const float gain = loopWindow.gainAt (loopOffset);

                for (int c = 0; c < channelCount; ++c)
                    io[c][i] = capture[c][loopOffset] * gain;

                freezePosition += 1.0;

                if (freezePosition >= frozenLength)
                    freezePosition -= frozenLength;

                continue;
            }

            const int p = (int) repeatPosition;
            k = p == lastPosition + 1 ? (k + 1 == sliceLength ? 0 : k + 1) : p % sliceLength;
            lastPosition = p;
            const float gain = sliceWindow.gainAt (k);

            if (p < sliceLength)
            {
                for (int c = 0; c < channelCount; ++c)
                {
                    capture[c][k] = io[c][i];
                    io[c][i] *= gain;
                }

                recordedLength = juce::jmax (recordedLength, k + 1);
            }
            else
            {
                for (int c = 0; c < channelCount; ++c)
                    io[c][i] = capture[c][k] * gain;
            }

            repeatPosition += 1.0;

            if (repeatPosition >= cycleLength)
                repeatPosition -= cycleLength;
        }
    };

    if (channels == 2)
        run (std::integral_constant<int, 2>());
    else
        run (channels);
}

//==============================================================================
void ToneFilter::prepare (double rate, int numChannels)
{
    sampleRate = rate;
    s1.assign ((size_t) juce::jmax (1, numChannels), 0.0f);
    s2.assign (s1.size(), 0.0f);
}

void ToneFilter::setCutoffFrequency (float cutoffHz) noexcept
{
    g = (float) std::tan (juce::MathConstants<double>::pi * cutoffHz / sampleRate);
    h = (float) (1.0 / (1.0 + R2 * g + g * g));
}

void ToneFilter::process (juce::AudioBuffer<float>& buffer, int channels) noexcept
{
    channels = juce::jmin (channels, (int) s1.size());
    const int numSamples = buffer.getNumSamples();
    const float gPlusR2 = g + R2;

    // As the framework's filter does after each block: a decaying state never
    // lingers among the denormals.
    const auto store = [] (float value, float& state) noexcept
    {
        juce::dsp::util::snapToZero (value);
        state = value;
    };

    const auto lowPass = [this, gPlusR2] (float x, float& state1, float& state2) noexcept
    {
        const float highPass = h * (x - state1 * gPlusR2 - state2);
        const float bandPass = highPass * g + state1;
        state1 = highPass * g + bandPass;
        const float out = bandPass * g + state2;
        state2 = bandPass * g + out;
        return out;
    };

    if (channels == 2)
    {
        auto* left = buffer.getWritePointer (0);
        auto* right = buffer.getWritePointer (1);
        float l1 = s1[0], l2 = s2[0], r1 = s1[1], r2 = s2[1];

        for (int i = 0; i < numSamples; ++i)
        {
            left[i] = lowPass (left[i], l1, l2);
            right[i] = lowPass (right[i], r1, r2);
        }

        store (l1, s1[0]);
        store (l2, s2[0]);
        store (r1, s1[1]);
        store (r2, s2[1]);
    }
    else
    {
        for (int c = 0; c < channels; ++c)
        {
            auto* samples = buffer.getWritePointer (c);
            float state1 = s1[(size_t) c], state2 = s2[(size_t) c];

            for (int i = 0; i < numSamples; ++i)
                samples[i] = lowPass (samples[i], state1, state2);

            store (state1, s1[(size_t) c]);
            store (state2, s2[(size_t) c]);
        }
    }
}

//==============================================================================
float TarnwickAudioProcessor::toneCutoffHz (float ruin, double sampleRate) noexcept
{
    const float law = juce::jlimit (lowestCutoff, highestCutoff, cutoffAtRuinZero * std::pow (cutoffLawBase, ruin));
    return (float) juce::jmin ((double) law, highestCutoffPerSampleRate * sampleRate);
}

void TarnwickAudioProcessor::applyToneFilter (juce::AudioBuffer<float>& buffer, float ruin) noexcept
{
    // An unchanged RUIN gives the same cutoff and the same coefficients: the
    // power and the tangent behind them are worth saving on small blocks.
    if (ruin != toneFilterRuin)
    {
        toneFilter.setCutoffFrequency (toneCutoffHz (ruin, currentSampleRate));
        toneFilterRuin = ruin;
    }

    toneFilter.process (buffer, juce::jmin (buffer.getNumChannels(), preparedChannels()));
}

void TarnwickAudioProcessor::applyWidth (juce::AudioBuffer<float>& buffer, float width) noexcept
{
    if (buffer.getNumChannels() < 2)
        return;

    // Two channels of one buffer never overlap; saying so spares the loop a
    // run-time overlap check, which costs more than the work on short blocks.
    float* __restrict left = buffer.getWritePointer (0);
    float* __restrict right = buffer.getWritePointer (1);

    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const float mid = (left[i] + right[i]) * 0.5f;
        const float side = (left[i] - right[i]) * 0.5f * width;
        left[i] = mid + side;
        right[i] = mid - side;
    }
}

void TarnwickAudioProcessor::applyMix (juce::AudioBuffer<float>& buffer, float mix) const noexcept
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        // The dry copy is a buffer of its own (see applyWidth on __restrict).
        float* __restrict wet = buffer.getWritePointer (c);
        const float* __restrict dry = dryBuffer.getReadPointer (juce::jmin (c, dryBuffer.getNumChannels() - 1));

        for (int i = 0; i < buffer.getNumSamples(); ++i)
            wet[i] = wet[i] * mix + dry[i] * (1.0f - mix);
    }
}

void TarnwickAudioProcessor::applyOutputClipper (juce::AudioBuffer<float>& buffer) noexcept
{
    // Most groups of samples stay below the threshold and are only scanned;
    // the others go through the knee whole, without a branch per sample.
    constexpr int groupLength = 32;

    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        auto* samples = buffer.getWritePointer (c);

        for (int start = 0; start < buffer.getNumSamples(); start += groupLength)
        {
            auto* group = samples + start;
            const int length = juce::jmin (groupLength, buffer.getNumSamples() - start);

            if (anyAboveClipperThreshold (group, length))
                clipGroup (group, length);
        }
    }
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new TarnwickAudioProcessor();
}
