#pragma once

#include "Lv2Ports.h"
#include "Lv2Transport.h"
#include "MessageThreads.h"
#include "PluginProcessor.h"
#include "state/StateDocument.h"

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <array>
#include <atomic>
#include <memory>
#include <optional>

namespace tarnwick::lv2
{
/** One instance of the LV2 plug-in: the processor behind its ports. The
    parameters are control ports in their own units, read at the start of
    every run; the transport arrives as time:Position on the control atom
    port; the state is the processor's, as a string. Any port may be left
    unconnected, and nothing is required of the host: without its URID map
    the plug-in runs by its ports alone, at its own tempo, and keeps no
    state. */
class Lv2Plugin
{
public:
    /** The longest run prepared for when the host names none; longer runs,
        like runs longer than the host named, go in pieces of this size. */
    static constexpr int defaultLongestRun = 8192;

    static std::unique_ptr<Lv2Plugin> create (double sampleRate, const LV2_Feature* const* features);

    void connect (std::uint32_t port, void* data) noexcept;
    void activate();
    void run (std::uint32_t frames) noexcept;

    LV2_State_Status save (LV2_State_Store_Function, LV2_State_Handle);
    LV2_State_Status restore (LV2_State_Retrieve_Function, LV2_State_Handle);

    TarnwickAudioProcessor& getProcessor() noexcept { return *processor; }

    /** While the window holds a parameter (a drag, a click), the port only
        echoes what the window set, one write behind: runs leave the
        parameter to the window. */
    void setHeldByWindow (int parameterIndex, bool held) noexcept;
    bool isHeldByWindow (int parameterIndex) const noexcept;

private:
    Lv2Plugin (double sampleRate, int longestRun, std::size_t sequenceCapacity, const LV2_URID_Map* hostMap);

    void readControlEvents() noexcept;
    void applyParameterPorts() noexcept;
    /** The normalised value a run gives the parameter for this port value,
        or nothing where it leaves the parameter as it is. */
    std::optional<float> askedOfParameter (size_t index, float portValue) const noexcept;
    void takePortsAsTheyAre() noexcept;
    /** The ports the host changed since the last run, as the parameters
        will hold them once a run takes them. */
    StateDocument::Values valuesNotYetRun() const;
    void processPiece (std::uint32_t start, std::uint32_t length) noexcept;
    void writeEmptyNotifySequence() noexcept;

    static constexpr std::size_t numParameters = parameters::all.size();

    juce::ScopedJuceInitialiser_GUI framework;
    PluginMessageThread messageThread;
    std::unique_ptr<TarnwickAudioProcessor> processor;
    std::array<juce::RangedAudioParameter*, numParameters> parameterObjects {};
    const double sampleRate;
    const int longestRun;
    const std::size_t sequenceCapacity;
    const bool mapsUrids; // whether the host gave its URID map: atoms and the state need it
    const LV2_URID_Map map;
    const LV2_URID sequenceType, stringType, intType, stateKey, programKey;
    Lv2Transport transport;
    juce::AudioBuffer<float> audio;
    juce::MidiBuffer midi;

    std::array<const float*, 2> audioIns {};
    std::array<float*, 2> audioOuts {};
    const LV2_Atom_Sequence* controlPort = nullptr;
    LV2_Atom_Sequence* notifyPort = nullptr;
    float* latencyPort = nullptr;
    const float* freeWheelingPort = nullptr;
    const float* enabledPort = nullptr;
    std::array<const float*, numParameters> parameterPorts {};

    std::array<std::atomic<float>, numParameters> lastPortValues {};
    std::array<std::atomic<bool>, numParameters> heldByWindow {};
    std::array<std::atomic<bool>, numParameters> unseenSinceRestore {};
};
} // namespace tarnwick::lv2
