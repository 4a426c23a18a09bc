// A VST3 block longer than prepared, run in pieces: what each piece is
// handed, and the host's transport moved on between them.

#include "guards/Vst3Pieces.h"

#include "Vst3Layout.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace
{
using namespace tarnwick::guards;

using tarnwick::test::vst3layout::Bus;
using tarnwick::test::vst3layout::Data;

struct Context
{
    std::uint32_t state = 0;
    double sampleRate = 48000.0, tempo = 120.0, projectTimeMusic = 0.0;
    // The spelling of continousTimeSamples is the one that VST3's own process context has.
    std::int64_t projectTimeSamples = 0, continousTimeSamples = 0;
};

constexpr Vst3TransportFlags flags { 1u << 1, 1u << 10, 1u << 9 };

TEST (Vst3Pieces, ALongBlockGoesInPiecesOfThePreparedSizeWithTheTransportMovedOn)
{
    std::vector<float> in (2 * 1000), out (2 * 1000);
    float* inChannels[2] { in.data(), in.data() + 1000 };
    float* outChannels[2] { out.data(), out.data() + 1000 };
    Bus inBus { 2, 0, inChannels, nullptr }, outBus { 2, 0, outChannels, nullptr };
    Data data { 0, 1000, 1, 1, &inBus, &outBus };
    Context context { flags.playing | flags.tempoValid | flags.projectTimeMusicValid, 48000.0, 120.0, 1.0, 480, 480 };

    struct Piece
    {
        std::int32_t samples;
        const float* in;
        float* out;
        std::int64_t position;
        double beats;
    };
    std::vector<Piece> pieces;

    // Noted while each piece runs, since the channel pointers and the context move on afterwards.
    // Input channel 1 and output channel 0 are kept, so that both directions and a channel other
    // than the first are checked.
    processVst3InPieces<float> (data, 375, context, flags, [&] (Data& piece)
    {
        pieces.push_back ({ piece.numSamples, piece.inputs[0].channelBuffers32[1], piece.outputs[0].channelBuffers32[0],
                            context.projectTimeSamples, context.projectTimeMusic });
    });

    ASSERT_EQ (pieces.size(), 3u);
    const std::int32_t starts[] { 0, 375, 750 }, lengths[] { 375, 375, 250 };

    for (size_t p = 0; p < 3; ++p)
    {
        EXPECT_EQ (pieces[p].samples, lengths[p]);
        EXPECT_EQ (pieces[p].in, in.data() + 1000 + starts[p]);
        EXPECT_EQ (pieces[p].out, out.data() + starts[p]);
        EXPECT_EQ (pieces[p].position, 480 + starts[p]);
        // At 120 beats a minute a second holds two beats, so the piece starting at sample 375
        // begins 0.015625 beats after beat 1, and the one at 750 begins 0.03125 after it.
        EXPECT_DOUBLE_EQ (pieces[p].beats, 1.0 + starts[p] / 48000.0 * 2.0);
    }
}

TEST (Vst3Pieces, ACounterAtItsLargestValueStaysThere)
{
    constexpr auto largest = std::numeric_limits<std::int64_t>::max();
    // A plain sum would overflow the signed counter, which is undefined, so it stops at the
    // largest value; a negative position moves on as usual, from -375 to 0.
    EXPECT_EQ (movedOn (largest, 375), largest);
    EXPECT_EQ (movedOn (largest - 10, 375), largest);
    EXPECT_EQ (movedOn (-375, 375), 0);

    std::vector<float> samples (800);
    float* channels[1] { samples.data() };
    Bus bus { 1, 0, channels, nullptr };
    Data data { 0, 800, 1, 1, &bus, &bus };
    // No state flag is set, yet the first counter, one short of the largest value, is expected to
    // reach it, and neither may wrap over the pieces of 375, 375 and 50 samples.
    Context context { 0, 48000.0, 120.0, 0.0, largest - 1, largest };
    processVst3InPieces<float> (data, 375, context, flags, [] (Data&) {});
    EXPECT_EQ (context.projectTimeSamples, largest);
    EXPECT_EQ (context.continousTimeSamples, largest);
}
} // namespace
