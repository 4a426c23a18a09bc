#pragma once

#include <cmath>
#include <cstdint>

#if defined(__SSE2__) && defined(__GLIBC__)
 #include <emmintrin.h>
 #define TARNWICK_LIBM_FOUR_LANES 1
#else
 #define TARNWICK_LIBM_FOUR_LANES 0
#endif

/** C library functions four floats at a time, giving bit for bit what the
    library gives for every float; a test compares them with the library for
    all 2^32 inputs. Where this cannot be had (no SSE2, another C library) the
    degrader calls the library one sample at a time instead. */
namespace tarnwick::libm
{
#if TARNWICK_LIBM_FOUR_LANES
namespace detail
{
inline __m128 select (__m128 mask, __m128 ifTrue, __m128 ifFalse) noexcept
{
    return _mm_or_ps (_mm_and_ps (mask, ifTrue), _mm_andnot_ps (mask, ifFalse));
}

inline __m128i asBits (__m128 x) noexcept { return _mm_castps_si128 (x); }
inline __m128 asFloat (__m128i x) noexcept { return _mm_castsi128_ps (x); }
inline __m128 lanes (float x) noexcept { return _mm_set1_ps (x); }
inline __m128i lanes (std::int32_t x) noexcept { return _mm_set1_epi32 (x); }
inline __m128 below (__m128i a, std::int32_t limit) noexcept { return _mm_castsi128_ps (_mm_cmplt_epi32 (a, lanes (limit))); }
inline __m128 above (__m128i a, std::int32_t limit) noexcept { return _mm_castsi128_ps (_mm_cmpgt_epi32 (a, lanes (limit))); }
inline __m128 equal (__m128i a, std::int32_t value) noexcept { return _mm_castsi128_ps (_mm_cmpeq_epi32 (a, lanes (value))); }

/** Adds k to each lane's exponent, as the library does with its bits. */
inline __m128 scaledBy (__m128 y, __m128i k) noexcept
{
    return asFloat (_mm_add_epi32 (asBits (y), _mm_slli_epi32 (k, 23)));
}

/** expm1f of the arguments tanhf hands it: finite, |x| below 44. */
inline __m128 expm1ForTanh (__m128 x) noexcept
{
    const __m128 one = lanes (1.0f), half = lanes (0.5f);
    const __m128 ln2Hi = lanes (6.9313812256e-01f), ln2Lo = lanes (9.0580006145e-06f);
    const __m128 q1 = lanes (-3.3333335072e-02f), q2 = lanes (1.5873016091e-03f), q3 = lanes (-7.9365076090e-05f);
    const __m128 q4 = lanes (4.0082177293e-06f), q5 = lanes (-2.0109921195e-07f);

    const __m128i bits = asBits (x);
    const __m128i magnitude = _mm_and_si128 (bits, lanes (0x7fffffff));
    const __m128 negative = asFloat (_mm_srai_epi32 (bits, 31));

    // Argument reduction: k = 0 near zero, +-1 up to 1.5 ln2, rounded x / ln2 beyond.
    const __m128 reduced = above (magnitude, 0x3eb17218);
    const __m128 nearOne = below (magnitude, 0x3F851592);
    const __m128 signedHalf = select (negative, lanes (-0.5f), half);
    const __m128i kFar = _mm_cvttps_epi32 (_mm_add_ps (_mm_mul_ps (lanes (1.4426950216e+00f), x), signedHalf));
    const __m128i kNear = _mm_or_si128 (_mm_castps_si128 (negative), lanes (1)); // -1 or 1
    const __m128i k = _mm_and_si128 (_mm_castps_si128 (reduced),
                                     _mm_castps_si128 (select (nearOne, _mm_castsi128_ps (kNear), _mm_castsi128_ps (kFar))));

    const __m128 tFar = _mm_cvtepi32_ps (kFar);
    const __m128 hiNear = select (negative, _mm_add_ps (x, ln2Hi), _mm_sub_ps (x, ln2Hi));
    const __m128 loNear = select (negative, _mm_sub_ps (_mm_setzero_ps(), ln2Lo), ln2Lo);
    const __m128 hi = select (nearOne, hiNear, _mm_sub_ps (x, _mm_mul_ps (tFar, ln2Hi)));
    const __m128 lo = select (nearOne, loNear, _mm_mul_ps (tFar, ln2Lo));
    const __m128 xr = select (reduced, _mm_sub_ps (hi, lo), x);
    const __m128 c = _mm_sub_ps (_mm_sub_ps (hi, xr), lo); // used only where reduced

    // The primary range.
    const __m128 hfx = _mm_mul_ps (half, xr);
    const __m128 hxs = _mm_mul_ps (xr, hfx);
    const auto times = [&hxs] (__m128 q, __m128 rest) { return _mm_add_ps (q, _mm_mul_ps (hxs, rest)); };
    const __m128 r1 = _mm_add_ps (one, _mm_mul_ps (hxs, times (q1, times (q2, times (q3, times (q4, q5))))));
    const __m128 t = _mm_sub_ps (lanes (3.0f), _mm_mul_ps (r1, hfx));
    const __m128 e0 = _mm_mul_ps (hxs, _mm_div_ps (_mm_sub_ps (r1, t), _mm_sub_ps (lanes (6.0f), _mm_mul_ps (xr, t))));

    const __m128 kZero = _mm_sub_ps (xr, _mm_sub_ps (_mm_mul_ps (xr, e0), hxs));

    const __m128 e = _mm_sub_ps (_mm_sub_ps (_mm_mul_ps (xr, _mm_sub_ps (e0, c)), c), hxs);
    const __m128 kMinusOne = _mm_sub_ps (_mm_mul_ps (half, _mm_sub_ps (xr, e)), half);
    const __m128 kOne = select (_mm_cmplt_ps (xr, lanes (-0.25f)),
                                _mm_mul_ps (lanes (-2.0f), _mm_sub_ps (e, _mm_add_ps (xr, half))),
                                _mm_add_ps (one, _mm_mul_ps (lanes (2.0f), _mm_sub_ps (xr, e))));
    const __m128 kFarOut = _mm_sub_ps (scaledBy (_mm_sub_ps (one, _mm_sub_ps (e, xr)), k), one);
    const __m128 twoToMinusK = asFloat (_mm_slli_epi32 (_mm_sub_epi32 (lanes (0x7f), k), 23));
    const __m128 kSmall = scaledBy (_mm_sub_ps (_mm_sub_ps (one, twoToMinusK), _mm_sub_ps (e, xr)), k);
    const __m128 kLarge = scaledBy (_mm_add_ps (_mm_sub_ps (xr, _mm_add_ps (e, twoToMinusK)), one), k);

    __m128 y = select (below (k, 23), kSmall, kLarge);
    y = select (_mm_or_ps (below (k, -1), above (k, 56)), kFarOut, y);
    y = select (equal (k, 1), kOne, y);
    y = select (equal (k, -1), kMinusOne, y);
    y = select (equal (k, 0), kZero, y);
    return select (below (magnitude, 0x33000000), x, y); // |x| < 2^-25: x itself
}
} // namespace detail

/** tanhf: the same operations in the same float precision as glibc 2.36's
    tanhf and expm1f for x86-64 (no fused multiply-add), with every branch of
    the library's code taken lane by lane. */
inline __m128 tanh4 (__m128 x) noexcept
{
    using namespace detail;
    const __m128 one = lanes (1.0f), two = lanes (2.0f);
    const __m128i bits = asBits (x);
    const __m128i magnitude = _mm_and_si128 (bits, lanes (0x7fffffff));
    const __m128 negative = asFloat (_mm_srai_epi32 (bits, 31));
    const __m128 a = asFloat (magnitude);

    const __m128 large = _mm_castsi128_ps (_mm_cmpgt_epi32 (magnitude, lanes (0x3f7fffff))); // |x| >= 1
    const __m128 argument = select (large, _mm_mul_ps (two, a), _mm_mul_ps (lanes (-2.0f), a));
    const __m128 t = expm1ForTanh (select (below (magnitude, 0x41b00000), argument, _mm_setzero_ps()));
    const __m128 z = select (large, _mm_sub_ps (one, _mm_div_ps (two, _mm_add_ps (t, two))),
                             _mm_div_ps (_mm_sub_ps (_mm_setzero_ps(), t), _mm_add_ps (t, two)));

    __m128 result = select (negative, _mm_sub_ps (_mm_setzero_ps(), z), z);
    result = select (above (magnitude, 0x41afffff), select (negative, lanes (-1.0f), one), result); // |x| >= 22
    result = select (below (magnitude, 0x24000000), _mm_mul_ps (x, _mm_add_ps (one, x)), result);   // tiny, and 0
    const __m128 nonFinite = above (magnitude, 0x7f7fffff);
    const __m128 reciprocal = _mm_div_ps (one, x);
    return select (nonFinite, select (negative, _mm_sub_ps (reciprocal, one), _mm_add_ps (reciprocal, one)), result);
}

/** roundf: to the nearest integer, halves away from zero, zeros keeping
    their sign. */
inline __m128 round4 (__m128 x) noexcept
{
    using namespace detail;
    const __m128i bits = asBits (x);
    const __m128 sign = asFloat (_mm_and_si128 (bits, lanes ((std::int32_t) 0x80000000)));
    const __m128 whole = _mm_cvtepi32_ps (_mm_cvttps_epi32 (x)); // toward zero, for |x| < 2^23
    const __m128 fraction = _mm_sub_ps (x, whole);                // exact
    const __m128 awayFromZero = _mm_and_ps (_mm_cmpge_ps (_mm_andnot_ps (sign, fraction), lanes (0.5f)),
                                            _mm_or_ps (sign, lanes (1.0f)));
    const __m128 rounded = _mm_or_ps (_mm_add_ps (whole, awayFromZero), sign);
    const __m128 alreadyWhole = above (_mm_and_si128 (bits, lanes (0x7fffffff)), 0x4affffff); // |x| >= 2^23, NaN, inf
    const __m128 quieted = select (_mm_cmpunord_ps (x, x), asFloat (_mm_or_si128 (bits, lanes (0x00400000))), x);
    return select (alreadyWhole, quieted, rounded);
}
#endif
} // namespace tarnwick::libm
