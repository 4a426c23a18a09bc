#pragma once

// Checksums of a float function's results over every one of the 2^32 float
// bit patterns, in blocks, and of the tone filter's tangents over every
// cutoff it can set: a table of them, made once from the C library the
// degrader's lanes transcribe, is what the lanes and the library functions
// the chain calls are held to on every machine.

#include <juce_core/juce_core.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <map>
#include <thread>
#include <vector>

namespace tarnwick::test::libmsums
{
/** Blocks of 2^24 inputs: 256 checksums a function. */
constexpr int blockBits = 24;
constexpr std::uint64_t blockSize = 1ull << blockBits, numBlocks = (1ull << 32) / blockSize;

/** A checksum of a function's results that any one differing result
    changes: each result goes into one of eight strands, chosen by its
    input's low bits, and is mixed in there by steps that can be undone (an
    xor, a multiply by an odd number, an xor with the high half shifted
    down), so that no two strand states lead to the same one; the strands
    then go into one value in turn. The eight strands are independent, so
    that the processor mixes eight results at once instead of waiting on
    each: the checksum costs less than the function it checks. */
class Checksum
{
public:
    void add (std::uint64_t input, std::uint64_t result) noexcept
    {
        auto& strand = strands[input % numStrands];
        strand = mixed (strand ^ result);
    }

    std::uint64_t value() const noexcept
    {
        std::uint64_t sum = start;

        for (const auto strand : strands)
            sum = mixed (sum ^ strand);

        return sum;
    }

private:
    static constexpr int numStrands = 8;
    static constexpr std::uint64_t start = 0xcbf29ce484222325ull;

    static std::uint64_t mixed (std::uint64_t x) noexcept
    {
        x *= 0x9e3779b97f4a7c15ull;
        return x ^ (x >> 32);
    }

    std::uint64_t strands[numStrands] { start, start, start, start, start, start, start, start };
};

/** Runs `blocks` (each given its index) on every core. */
template <typename Block>
std::vector<std::uint64_t> inParallel (std::uint64_t count, Block&& block)
{
    std::vector<std::uint64_t> sums (count);
    std::atomic<std::uint64_t> next { 0 };
    std::vector<std::thread> workers;

    for (unsigned t = 0; t < std::max (2u, std::thread::hardware_concurrency()); ++t)
        workers.emplace_back ([&]
        {
            for (std::uint64_t b; (b = next++) < count;)
                sums[b] = block (b);
        });

    for (auto& worker : workers)
        worker.join();

    return sums;
}

/** Every block, in order. */
inline std::vector<std::uint64_t> everyBlock()
{
    std::vector<std::uint64_t> blocks (numBlocks);

    for (std::uint64_t b = 0; b < numBlocks; ++b)
        blocks[b] = b;

    return blocks;
}

/** The checksums of a function given as a group of `width` floats at a time,
    from and to memory, over every float bit pattern of the given blocks
    (every block by default): one checksum for each block, in the order
    given. */
template <typename Group>
std::vector<std::uint64_t> overEveryFloat (int width, Group&& group, const std::vector<std::uint64_t>& blocks = everyBlock())
{
    return inParallel (blocks.size(), [&] (std::uint64_t i)
    {
        const auto b = blocks[i];
        Checksum sum;
        std::uint32_t in[8], out[8];

        for (std::uint64_t bits = b * blockSize; bits < (b + 1) * blockSize; bits += (std::uint64_t) width)
        {
            for (int lane = 0; lane < width; ++lane)
                in[lane] = (std::uint32_t) (bits + (std::uint64_t) lane);

            group (reinterpret_cast<const float*> (in), reinterpret_cast<float*> (out));

            for (int lane = 0; lane < width; ++lane)
                sum.add (in[lane], out[lane]);
        }

        return sum.value();
    });
}

/** The same bits as another type of the same size. */
template <typename To, typename From>
To bitsAs (From from) noexcept
{
    static_assert (sizeof (To) == sizeof (From));
    To to;
    std::memcpy (&to, &from, sizeof (to));
    return to;
}

/** The sample rates the tone filter's tangents are summed at. */
inline const double tangentRates[] { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 };

/** The checksum, at each rate, of the tangent the tone filter takes for
    every float cutoff from 200 Hz to 20 kHz, as it computes it. */
inline std::vector<std::uint64_t> toneFilterTangents()
{
    const auto lowest = bitsAs<std::uint32_t> (200.0f), highest = bitsAs<std::uint32_t> (20000.0f);

    return inParallel (std::size (tangentRates), [&] (std::uint64_t r)
    {
        Checksum sum;

        for (auto bits = lowest; bits <= highest; ++bits)
            sum.add (bits, bitsAs<std::uint64_t> (std::tan (juce::MathConstants<double>::pi * bitsAs<float> (bits) / tangentRates[r])));

        return sum.value();
    });
}

/** A table as the maker writes it: lines of a name, a block and a checksum. */
using Table = std::map<juce::String, std::vector<std::uint64_t>>;

inline Table readTable (const juce::File& file)
{
    Table table;

    for (const auto& line : juce::StringArray::fromLines (file.loadFileAsString()))
    {
        const auto fields = juce::StringArray::fromTokens (line, false);

        if (fields.size() == 3 && ! line.startsWith ("#"))
        {
            auto& sums = table[fields[0]];
            sums.resize ((size_t) juce::jmax ((int) sums.size(), fields[1].getIntValue() + 1));
            sums[(size_t) fields[1].getIntValue()] = (std::uint64_t) fields[2].getHexValue64();
        }
    }

    return table;
}
} // namespace tarnwick::test::libmsums
