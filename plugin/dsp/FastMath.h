#pragma once

#include <cstdint>
#include <cstring>

// Small numeric helpers, most of them branch-free. The approximations serve
// the stages after the last rounding, where a result within a few parts in
// 1e7 of the plain arithmetic is good enough.

#if defined(__x86_64__) || defined(__i386__)
 #define TARNWICK_X86 1
#else
 #define TARNWICK_X86 0
#endif

namespace tarnwick::fastmath
{
/** How many samples at a time the vector code works: eight where the
    processor has AVX2, four elsewhere, or one (the plain code). */
enum class Lanes { one = 1, four = 4, eight = 8 };

/** The widest lanes this processor runs, found when the plug-in loads. Code
    compiled for AVX2 beside the plain code runs only where they are eight
    (a value rather than the loader's function selection, which
    ThreadSanitizer's runtime does not survive). */
inline Lanes processorLanes() noexcept
{
#if TARNWICK_X86
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") != 0 ? Lanes::eight : Lanes::four;
#else
    return Lanes::four;
#endif
}

/** The lanes the stages use: the processor's, or fewer, which the tests set
    to run every path the plug-in has on one machine. Set it only while no
    audio runs. */
inline Lanes lanesInUse = processorLanes();

/** Whether two floats are the same to the bit: a NaN is never the same as a
    number, and the compiler is told that the comparison is meant exactly. */
inline bool sameBits (float a, float b) noexcept
{
    return std::memcmp (&a, &b, sizeof (a)) == 0;
}

inline bool sameBits (double a, double b) noexcept
{
    return std::memcmp (&a, &b, sizeof (a)) == 0;
}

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

/** The largest power of two at or below a positive finite double that is
    not subnormal: its exponent alone, exactly. */
inline double powerOfTwoAtOrBelow (double x) noexcept
{
    std::uint64_t bits;
    std::memcpy (&bits, &x, sizeof (bits));
    bits &= 0xfff0000000000000u;
    double power;
    std::memcpy (&power, &bits, sizeof (power));
    return power;
}

/** tanh to within 3e-7 of its value, from a rational function of degree
    13/6: a few times cheaper than std::tanh and free of branches. In the
    clipper it moves the output by less than 4e-8.

    The clamp and the coefficients are Eigen's, from generic_fast_tanh_float
    in Eigen/src/Core/MathFunctionsImpl.h:
      Copyright (C) 2014 Pedro Gonnet (pedro.gonnet@gmail.com)
      Copyright (C) 2016 Gael Guennebaud <gael.guennebaud@inria.fr>
      This Source Code Form is subject to the terms of the Mozilla Public
      License v. 2.0. If a copy of the MPL was not distributed with this
      file, You can obtain one at http://mozilla.org/MPL/2.0/. */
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

/** Writes the value over [destination, destination + length): four
    samples a store, the last store overlapping the one before it. Runs of
    one length then take one path through without a scalar tail, which for
    the short runs of held samples costs more than the stores. */
inline void fillShortRun (float* destination, int length, float value) noexcept
{
    if (length < 4)
    {
        for (int k = 0; k < length; ++k)
            destination[k] = value;

        return;
    }

    typedef float Four __attribute__ ((vector_size (16)));
    const Four four { value, value, value, value };

    for (int k = 0; k + 4 < length; k += 4)
        std::memcpy (destination + k, &four, sizeof (four));

    std::memcpy (destination + length - 4, &four, sizeof (four));
}

/** Whether a magnitude in the run exceeds the threshold (a positive float).
    For floats of one sign the order of their bits is the order of their
    values, so the test runs on the bits of the magnitudes, several samples
    a step (an integer to gather the answer in: GCC leaves a loop that ORs
    into a bool scalar). A NaN counts as above. */
[[gnu::always_inline]] inline bool anyMagnitudeAbove (const float* samples, int length, float threshold) noexcept
{
    std::uint32_t thresholdBits;
    std::memcpy (&thresholdBits, &threshold, sizeof (thresholdBits));
    std::uint32_t above = 0;

    for (int i = 0; i < length; ++i)
    {
        std::uint32_t bits;
        std::memcpy (&bits, samples + i, sizeof (bits));
        above |= (std::uint32_t) ((bits & 0x7fffffffu) > thresholdBits);
    }

    return above != 0;
}
} // namespace tarnwick::fastmath
