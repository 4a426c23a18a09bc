#pragma once

// The built VST3 bundle opened with dlopen and driven through the VST3 SDK
// interfaces that JUCE carries, as a host drives it.

#include "BuildPaths.h"
#include "VstPresetFile.h"

#include <juce_audio_processors/juce_audio_processors.h>

#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>

#include <dlfcn.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <optional>
#include <utility>
#include <vector>

namespace tarnwick::vst3
{
using namespace Steinberg;

/** Takes ownership of one reference to a VST3 object. */
template <typename T>
struct Owned
{
    T* ptr = nullptr;

    Owned() = default;
    explicit Owned (T* p) : ptr (p) {}
    Owned (const Owned&) = delete;
    Owned& operator= (const Owned&) = delete;
    ~Owned() { reset(); }

    /** Gives up the reference held before, then holds the other's. */
    Owned& operator= (Owned&& other) noexcept
    {
        if (this != &other)
        {
            reset();
            ptr = std::exchange (other.ptr, nullptr);
        }

        return *this;
    }

    void reset()
    {
        if (ptr != nullptr)
            std::exchange (ptr, nullptr)->release();
    }

    T* operator->() const { return ptr; }
    explicit operator bool() const { return ptr != nullptr; }
};

template <typename T>
Owned<T> queryInterface (FUnknown* object)
{
    void* result = nullptr;
    if (object == nullptr || object->queryInterface (T::iid, &result) != kResultOk)
        return {};
    return Owned<T> (static_cast<T*> (result));
}

/** The bundle's folder of binaries for the architecture this host runs on. */
#if defined(__aarch64__)
inline constexpr const char* architectureFolder = "aarch64-linux";
#elif defined(__x86_64__)
inline constexpr const char* architectureFolder = "x86_64-linux";
#else
 #error "a VST3 host for this architecture needs its bundle folder's name"
#endif

/** The module, opened as a host opens it. */
class Vst3Module
{
public:
    explicit Vst3Module (const juce::File& bundle = juce::File (tarnwick::build::vst3Bundle))
    {
        const auto library = bundle.getChildFile ("Contents/" + juce::String (architectureFolder) + "/TARNWICK.so");
        handle = dlopen (library.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);

        if (handle == nullptr)
            return;

        using Entry = bool (*) (void*);
        using GetFactory = IPluginFactory* (*)();

        if (auto entry = reinterpret_cast<Entry> (dlsym (handle, "ModuleEntry")))
            entered = entry (handle);

        if (auto getFactory = reinterpret_cast<GetFactory> (dlsym (handle, "GetPluginFactory")))
            factory.ptr = getFactory();
    }

    ~Vst3Module()
    {
        factory = {};

        if (entered)
            if (auto exit = reinterpret_cast<bool (*)()> (dlsym (handle, "ModuleExit")))
                exit();

        // Like most hosts, the test leaves the module loaded: the framework's
        // factory lives as long as the module does.
    }

    template <typename T>
    Owned<T> create (const TUID classId)
    {
        void* object = nullptr;
        if (factory->createInstance (classId, T::iid, &object) != kResultOk)
            return {};
        return Owned<T> (static_cast<T*> (object));
    }

    void* handle = nullptr;
    bool entered = false;
    Owned<IPluginFactory> factory;
};

/** A host's component handler: it records what the plug-in's controller
    asks of the host, and whether it asked from inside one of the host's own
    calls on the host's thread. A host may hold a lock of its own around such
    a call and take it again when asked to reread its values (Ardour does):
    asked from inside, it would wait for itself for ever. */
class RecordingHandler final : public Vst::IComponentHandler
{
public:
    struct Restart
    {
        int32 flags;
        bool fromInsideAHostCall;
    };

    /** Marks the host's call the object lives for, on the calling thread. */
    struct HostCall
    {
        explicit HostCall (RecordingHandler& h) : handler (h) { handler.callingThread = std::this_thread::get_id(); handler.inCall = true; }
        ~HostCall() { handler.inCall = false; }
        RecordingHandler& handler;
    };

    /** The restarts asked for, once there are at least `count` or the time is out. */
    std::vector<Restart> restartsWithin (double seconds, size_t count = 1)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double> (seconds);

        for (;;)
        {
            {
                const std::lock_guard<std::mutex> lock (mutex);

                if (restarts.size() >= count || std::chrono::steady_clock::now() > end)
                    return restarts;
            }

            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
    }

    tresult PLUGIN_API beginEdit (Vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API performEdit (Vst::ParamID, Vst::ParamValue) override { return kResultOk; }
    tresult PLUGIN_API endEdit (Vst::ParamID) override { return kResultOk; }

    tresult PLUGIN_API restartComponent (int32 flags) override
    {
        const std::lock_guard<std::mutex> lock (mutex);
        restarts.push_back ({ flags, inCall && std::this_thread::get_id() == callingThread });
        return kResultOk;
    }

    tresult PLUGIN_API queryInterface (const TUID asked, void** object) override
    {
        if (FUnknownPrivate::iidEqual (asked, Vst::IComponentHandler::iid) || FUnknownPrivate::iidEqual (asked, FUnknown::iid))
            return (*object = this), kResultOk;

        *object = nullptr;
        return kNoInterface;
    }

    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

private:
    std::mutex mutex;
    std::vector<Restart> restarts;
    std::atomic<bool> inCall { false };
    std::thread::id callingThread;
};

/** A component and its controller, created from the factory and connected
    to each other, as a host sets them up. */
struct ConnectedPlugin
{
    Vst3Module module;
    Owned<Vst::IComponent> component;
    Owned<Vst::IEditController> controller;

    explicit ConnectedPlugin (const juce::File& bundle = juce::File (tarnwick::build::vst3Bundle))
        : module (bundle)
    {
        auto created = module.create<Vst::IComponent> (reinterpret_cast<const char*> (componentClassId));
        std::swap (component.ptr, created.ptr);

        if (! component || component->initialize (nullptr) != kResultOk)
            return;

        TUID controllerId;
        component->getControllerClassId (controllerId);
        auto createdController = module.create<Vst::IEditController> (controllerId);
        std::swap (controller.ptr, createdController.ptr);

        if (! controller || controller->initialize (nullptr) != kResultOk)
            return;

        auto componentPoint = queryInterface<Vst::IConnectionPoint> (component.ptr);
        auto controllerPoint = queryInterface<Vst::IConnectionPoint> (controller.ptr);
        componentPoint->connect (controllerPoint.ptr);
        controllerPoint->connect (componentPoint.ptr);
        connected = true;
    }

    ~ConnectedPlugin()
    {
        if (auto processor = queryInterface<Vst::IAudioProcessor> (component.ptr); processor && active)
        {
            processor->setProcessing (false);
            component->setActive (false);
        }

        if (connected)
        {
            auto componentPoint = queryInterface<Vst::IConnectionPoint> (component.ptr);
            auto controllerPoint = queryInterface<Vst::IConnectionPoint> (controller.ptr);
            componentPoint->disconnect (controllerPoint.ptr);
            controllerPoint->disconnect (componentPoint.ptr);
        }

        if (controller)
            controller->terminate();

        if (component)
            component->terminate();

        controller = {};
        component = {};
    }

    Vst::ParamID bypassId() const
    {
        for (int32 i = 0; i < controller->getParameterCount(); ++i)
        {
            Vst::ParameterInfo info;
            controller->getParameterInfo (i, info);

            if ((info.flags & Vst::ParameterInfo::kIsBypass) != 0)
                return info.id;
        }

        return Vst::kNoParamId;
    }

    juce::MemoryBlock getState() const
    {
        auto* stream = new MemoryStream();
        component->getState (stream);
        juce::MemoryBlock block (stream->getData(), (size_t) stream->getSize());
        stream->release();
        return block;
    }

    /** Restores a state block as a host does: into the component, then the
        same block into the controller. */
    bool setState (const juce::MemoryBlock& block) const
    {
        auto* stream = new MemoryStream();
        int32 written = 0;
        stream->write (const_cast<void*> (block.getData()), (int32) block.getSize(), &written);
        const bool ok = component->setState (stream) == kResultOk;
        stream->seek (0, IBStream::kIBSeekSet, nullptr);
        controller->setComponentState (stream);
        stream->release();
        return ok;
    }

    /** Sets the component up for stereo processing, switches its two audio
        buses on, as hosts do with the buses they use, and then the component. */
    bool activate (double sampleRate, int blockSize)
    {
        auto processor = queryInterface<Vst::IAudioProcessor> (component.ptr);
        Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, blockSize, sampleRate };

        active = processor && processor->setupProcessing (setup) == kResultOk
              && component->activateBus (Vst::kAudio, Vst::kInput, 0, true) == kResultOk
              && component->activateBus (Vst::kAudio, Vst::kOutput, 0, true) == kResultOk
              && component->setActive (true) == kResultOk;

        if (active)
            processor->setProcessing (true);

        return active;
    }

    /** Hands the component one process call as it stands. */
    tresult process (Vst::ProcessData& data) const
    {
        auto processor = queryInterface<Vst::IAudioProcessor> (component.ptr);
        return processor ? processor->process (data) : kNoInterface;
    }

    /** Processes a stereo buffer in place, with the given parameter changes
        and transport. */
    bool process (juce::AudioBuffer<float>& audio, Vst::IParameterChanges* changes = nullptr,
                  Vst::ProcessContext* context = nullptr) const
    {
        Vst::AudioBusBuffers buses[2] {};

        for (auto& bus : buses)
        {
            bus.numChannels = audio.getNumChannels();
            bus.channelBuffers32 = const_cast<float**> (audio.getArrayOfWritePointers());
        }

        Vst::ProcessData data;
        data.processMode = Vst::kRealtime;
        data.symbolicSampleSize = Vst::kSample32;
        data.numSamples = audio.getNumSamples();
        data.numInputs = data.numOutputs = 1;
        data.inputs = &buses[0];
        data.outputs = &buses[1];
        data.inputParameterChanges = changes;
        data.processContext = context;
        return process (data) == kResultOk;
    }

    bool connected = false, active = false;
};

/** The parameter changes of one process call, as a host's automation sends
    them: by default one point per parameter at the block's start. */
class ParameterChanges final : public Vst::IParameterChanges
{
public:
    struct Point
    {
        int32 offset = 0;
        Vst::ParamValue value = 0.0;
    };

    void add (Vst::ParamID id, Vst::ParamValue value) { add (id, { { 0, value } }); }

    /** A queue of the given points, which counts `claimedCount` of them
        where that is given: a host's miscount. Points it counts but does
        not have are refused when asked for. */
    void add (Vst::ParamID id, std::vector<Point> points, std::optional<int32> claimedCount = {})
    {
        queues.push_back ({ id, std::move (points), claimedCount });
    }

    int32 PLUGIN_API getParameterCount() override { return (int32) queues.size(); }
    Vst::IParamValueQueue* PLUGIN_API getParameterData (int32 index) override
    {
        return index >= 0 && index < getParameterCount() ? &queues[(size_t) index] : nullptr;
    }
    Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID&, int32&) override { return nullptr; }

    tresult PLUGIN_API queryInterface (const TUID, void**) override { return kNoInterface; }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

private:
    struct Queue final : Vst::IParamValueQueue
    {
        Queue (Vst::ParamID parameter, std::vector<Point> p, std::optional<int32> claimed)
            : id (parameter), points (std::move (p)), claimedCount (claimed)
        {
        }

        Vst::ParamID PLUGIN_API getParameterId() override { return id; }
        int32 PLUGIN_API getPointCount() override { return claimedCount.value_or ((int32) points.size()); }
        tresult PLUGIN_API getPoint (int32 index, int32& sampleOffset, Vst::ParamValue& result) override
        {
            if (index < 0 || (size_t) index >= points.size())
                return kResultFalse;

            sampleOffset = points[(size_t) index].offset;
            result = points[(size_t) index].value;
            return kResultTrue;
        }
        tresult PLUGIN_API addPoint (int32, Vst::ParamValue, int32&) override { return kResultFalse; }

        tresult PLUGIN_API queryInterface (const TUID, void**) override { return kNoInterface; }
        uint32 PLUGIN_API addRef() override { return 1; }
        uint32 PLUGIN_API release() override { return 1; }

        Vst::ParamID id;
        std::vector<Point> points;
        std::optional<int32> claimedCount;
    };

    std::vector<Queue> queues;
};

/** One process call whose every field a test or fuzzer may set, over
    buffers of its own: by default a well-formed stereo call of `numSamples`
    samples. Each bus has room for `roomForChannels` channels, so that a call
    may count more than the two it arranges; the outputs start at
    `outputFill`. */
struct RawProcessCall
{
    static constexpr int roomForChannels = 4;

    explicit RawProcessCall (int numSamples, float inputLevel = 0.8f, float outputFill = 0.25f)
        : samples ((size_t) juce::jmax (1, numSamples))
    {
        juce::Random random (7);

        for (int c = 0; c < roomForChannels; ++c)
        {
            input[c].resize (samples);
            output[c].assign (samples, outputFill);
            output64[c].assign (samples, outputFill);

            for (auto& sample : input[c])
                sample = inputLevel * (2.0f * random.nextFloat() - 1.0f);

            inputChannels[c] = input[c].data();
            outputChannels[c] = output[c].data();
            outputChannels64[c] = output64[c].data();
        }

        inputBus.numChannels = outputBus.numChannels = 2;
        inputBus.channelBuffers32 = inputChannels;
        outputBus.channelBuffers32 = outputChannels;

        data.processMode = Vst::kRealtime;
        data.symbolicSampleSize = Vst::kSample32;
        data.numSamples = numSamples;
        data.numInputs = data.numOutputs = 1;
        data.inputs = &inputBus;
        data.outputs = &outputBus;
    }

    RawProcessCall (const RawProcessCall&) = delete;
    RawProcessCall& operator= (const RawProcessCall&) = delete;

    size_t samples;
    std::vector<float> input[roomForChannels], output[roomForChannels];
    std::vector<double> output64[roomForChannels];
    float* inputChannels[roomForChannels] {};
    float* outputChannels[roomForChannels] {};
    double* outputChannels64[roomForChannels] {};
    Vst::AudioBusBuffers inputBus {}, outputBus {};
    Vst::ProcessContext context {}; // the call's, where a test gives it one
    Vst::ProcessData data;
};

/** The host's side of a view: a frame that grants every size the view
    asks for, as hosts do, by telling the view its new size, and offers the
    host's run loop, whose file descriptors the host watches on its own
    thread (the framework takes it when the view is attached). */
struct HostFrame final : IPlugFrame, Linux::IRunLoop
{
    std::vector<std::pair<int, int>> requests; // width, height
    std::vector<std::pair<Linux::IEventHandler*, Linux::FileDescriptor>> watched;

    /** Hands the plug-in whatever its descriptors have ready, as a host's
        event loop does between other work; returns how many were. */
    int runOnce()
    {
        int handled = 0;

        for (const auto& [handler, fd] : std::vector (watched))
        {
            pollfd ready { fd, POLLIN, 0 };

            if (poll (&ready, 1, 0) > 0)
            {
                handler->onFDIsSet (fd);
                ++handled;
            }
        }

        return handled;
    }

    /** Runs the plug-in's work until nothing it posted is left. */
    void runUntilIdle()
    {
        while (runOnce() > 0)
        {
        }
    }

    tresult PLUGIN_API resizeView (IPlugView* view, ViewRect* rect) override
    {
        requests.emplace_back (rect->getWidth(), rect->getHeight());
        return view->onSize (rect);
    }

    tresult PLUGIN_API registerEventHandler (Linux::IEventHandler* handler, Linux::FileDescriptor fd) override
    {
        watched.emplace_back (handler, fd);
        return kResultTrue;
    }

    tresult PLUGIN_API unregisterEventHandler (Linux::IEventHandler* handler) override
    {
        watched.erase (std::remove_if (watched.begin(), watched.end(), [&] (const auto& w) { return w.first == handler; }),
                       watched.end());
        return kResultTrue;
    }

    tresult PLUGIN_API registerTimer (Linux::ITimerHandler*, Linux::TimerInterval) override { return kResultTrue; }
    tresult PLUGIN_API unregisterTimer (Linux::ITimerHandler*) override { return kResultTrue; }

    tresult PLUGIN_API queryInterface (const TUID asked, void** object) override
    {
        if (FUnknownPrivate::iidEqual (asked, IPlugFrame::iid) || FUnknownPrivate::iidEqual (asked, FUnknown::iid))
            return (*object = static_cast<IPlugFrame*> (this)), kResultOk;

        if (FUnknownPrivate::iidEqual (asked, Linux::IRunLoop::iid))
            return (*object = static_cast<Linux::IRunLoop*> (this)), kResultOk;

        *object = nullptr;
        return kNoInterface;
    }

    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
};

} // namespace tarnwick::vst3
