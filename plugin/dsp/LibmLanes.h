#pragma once

// tanhf and expm1f are transcribed from the GNU C Library 2.36
// (sysdeps/ieee754/flt-32/s_tanhf.c and s_expm1f.c), which took them from
// fdlibm; their constants, thresholds and order of operations are fdlibm's.
// Their notice:
//
//   Copyright (C) 1993 by Sun Microsystems, Inc. All rights reserved.
//
//   Developed at SunPro, a Sun Microsystems, Inc. business.
//   Permission to use, copy, modify, and distribute this
//   software is freely granted, provided that this notice
//   is preserved.

#include <cmath>
#include <cstdint>

/** The degrader's tanhf and roundf, several floats at a time and one at a
    time: the same operations in the same float precision as glibc 2.36's
    for every float, on every machine and with every C library. Newer C
    libraries compute tanhf with other code (glibc 2.41's gives other bits
    for floats of magnitude from about 3e-8 to 8), so the plug-in never calls
    the library's. A test compares them with a table of checksums over
    all 2^32 inputs made from glibc 2.36. They are written once for any lane
    count, as plain vector arithmetic: four lanes (SSE2 on every x86-64, or
    whatever the processor offers), eight where it has AVX2. */
namespace tarnwick::libm
{

typedef float Floats4 __attribute__ ((vector_size (16)));
typedef float Floats8 __attribute__ ((vector_size (32)));

namespace detail
{
typedef std::int32_t Ints4 __attribute__ ((vector_size (16)));
typedef std::int32_t Ints8 __attribute__ ((vector_size (32)));

template <typename F> struct IntsOf;
template <> struct IntsOf<Floats4> { using Type = Ints4; };
template <> struct IntsOf<Floats8> { using Type = Ints8; };

template <typename F>
using IntsFor = typename IntsOf<F>::Type;

template <typename F>
[[gnu::always_inline]] inline IntsFor<F> bitsOf (F x) noexcept { return (IntsFor<F>) x; }

/** Lane by lane, ifTrue where the mask (all ones or all zeros in each lane)
    is set: one blend instruction where the processor has one. */
template <typename F>
[[gnu::always_inline]] inline F select (IntsFor<F> mask, F ifTrue, F ifFalse) noexcept
{
    return mask ? ifTrue : ifFalse;
}

/** A NaN made quiet, as the processor's arithmetic hands it on. */
template <typename F>
[[gnu::always_inline]] inline F quieted (F x) noexcept { return (F) (bitsOf (x) | 0x00400000); }

template <typename I>
[[gnu::always_inline]] inline I selectInts (I mask, I ifTrue, I ifFalse) noexcept
{
    return (mask & ifTrue) | (~mask & ifFalse);
}

/** Adds k to each lane's exponent, as the library does with its bits. */
template <typename F>
[[gnu::always_inline]] inline F scaledBy (F y, IntsFor<F> k) noexcept { return (F) (bitsOf (y) + (k << 23)); }

/** expm1f of the arguments tanhf hands it: in (-2, 0] or in [2, 44). The
    library's branch for a reduction by one ln2 up (k = 1) takes arguments
    between about 0.35 and 1.04, which never come, so it is left out. */
template <typename F>
[[gnu::always_inline]] inline F expm1ForTanh (F x) noexcept
{
    using I = IntsFor<F>;
    const F one = F {} + 1.0f;
    const float ln2Hi = 6.9313812256e-01f, ln2Lo = 9.0580006145e-06f;
    const float q1 = -3.3333335072e-02f, q2 = 1.5873016091e-03f, q3 = -7.9365076090e-05f;
    const float q4 = 4.0082177293e-06f, q5 = -2.0109921195e-07f;

    const I magnitude = bitsOf (x) & 0x7fffffff;
    const I negative = bitsOf (x) >> 31;

    // Argument reduction: k = 0 near zero, +-1 up to 1.5 ln2, rounded x / ln2 beyond.
    const I reduced = magnitude > 0x3eb17218;
    const I nearOne = magnitude < 0x3F851592;
    const I kFar = __builtin_convertvector (1.4426950216e+00f * x + select (negative, one * -0.5f, one * 0.5f), I);
    const I k = reduced & selectInts (nearOne, negative | 1, kFar);

    const F tFar = __builtin_convertvector (kFar, F);
    const F hi = select (nearOne, select (negative, x + ln2Hi, x - ln2Hi), x - tFar * ln2Hi);
    const F lo = select (nearOne, select (negative, one * -ln2Lo, one * ln2Lo), tFar * ln2Lo);
    const F r = select (reduced, hi - lo, x);
    const F c = (hi - r) - lo; // used only where reduced

    // The primary range.
    const F hfx = 0.5f * r;
    const F hxs = r * hfx;
    const F r1 = one + hxs * (q1 + hxs * (q2 + hxs * (q3 + hxs * (q4 + hxs * q5))));
    const F t = 3.0f - r1 * hfx;
    const F e0 = hxs * ((r1 - t) / (6.0f - r * t));

    const F kZero = r - (r * e0 - hxs);
    const F e = (r * (e0 - c) - c) - hxs;
    const F kMinusOne = 0.5f * (r - e) - 0.5f;
    const F kFarOut = scaledBy (one - (e - r), k) - one;
    const F twoToMinusK = (F) ((0x7f - k) << 23);
    const F kSmall = scaledBy ((one - twoToMinusK) - (e - r), k);
    const F kLarge = scaledBy ((r - (e + twoToMinusK)) + one, k);

    F y = select (k < 23, kSmall, kLarge);
    y = select ((k < -1) | (k > 56), kFarOut, y);
    y = select (k == -1, kMinusOne, y);
    y = select (k == 0, kZero, y);
    return select (magnitude < 0x33000000, x, y); // |x| < 2^-25: x itself
}
} // namespace detail

/** tanhf: the same operations in the same float precision as glibc 2.36's
    tanhf and expm1f for x86-64 (no fused multiply-add), with every branch of
    the library's code that tanhf reaches taken lane by lane. */
template <typename F>
[[gnu::always_inline]] inline F tanh (F x) noexcept
{
    using namespace detail;
    using I = IntsFor<F>;
    const F one = F {} + 1.0f, zero = F {};
    const I magnitude = bitsOf (x) & 0x7fffffff;
    const I negative = bitsOf (x) >> 31;
    const F a = (F) magnitude;

    const I large = magnitude > 0x3f7fffff; // |x| >= 1
    const F t = expm1ForTanh (select (magnitude < 0x41b00000, select (large, 2.0f * a, -2.0f * a), zero));
    const F z = select (large, one - 2.0f / (t + 2.0f), -t / (t + 2.0f));

    F result = select (negative, -z, z);
    result = select (magnitude > 0x41afffff, select (negative, -one, one), result); // |x| >= 22, infinities
    result = select (magnitude < 0x24000000, x * (one + x), result);               // tiny, and 0
    // The library gives 1/x + 1 (1/x - 1 below zero) for a NaN: the NaN,
    // quieted, which needs no division.
    return select (magnitude > 0x7f800000, quieted (x), result);
}

/** roundf: to the nearest integer, halves away from zero, zeros keeping
    their sign. */
template <typename F>
[[gnu::always_inline]] inline F round (F x) noexcept
{
    using namespace detail;
    using I = IntsFor<F>;
    const I bits = bitsOf (x);
    const I sign = bits & (std::int32_t) 0x80000000;
    const I alreadyWhole = (bits & 0x7fffffff) > 0x4affffff; // |x| >= 2^23, infinities, NaNs
    const F inRange = select (alreadyWhole, F {}, x);
    const F whole = __builtin_convertvector (__builtin_convertvector (inRange, I), F); // toward zero
    const F fraction = inRange - whole;                                                // exact
    const I pastHalf = (F) (bitsOf (fraction) & 0x7fffffff) >= 0.5f;
    const F awayFromZero = (F) (pastHalf & (sign | bitsOf (F {} + 1.0f)));
    const F rounded = (F) (bitsOf (whole + awayFromZero) | sign);
    return select (alreadyWhole, select (x != x, quieted (x), x), rounded);
}

/** tanhf of one float: the four-lane form with the float in every lane. */
[[gnu::always_inline]] inline float tanh (float x) noexcept
{
    return tanh (Floats4 { x, x, x, x })[0];
}
} // namespace tarnwick::libm
