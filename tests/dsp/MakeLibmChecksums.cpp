// Prints the checksums of the C library's tanhf, roundf, exp2f and
// powf (0.15, x) over every float, and of the tone filter's tangents, as
// tests/dsp/libm-glibc-2.36.sums holds them. That table was made with this
// program on Debian 12 (glibc 2.36); run on another C library, it shows
// which of these functions give other bits there.

#include "LibmChecksums.h"

#include <iostream>

namespace
{
using namespace tarnwick::test::libmsums;

template <float (*function) (float)>
void one (const float* in, float* out)
{
    out[0] = function (in[0]);
}

float powOfTheCutoffLaw (float x) { return std::pow (0.15f, x); }

void print (const char* name, const std::vector<std::uint64_t>& sums)
{
    for (size_t b = 0; b < sums.size(); ++b)
        std::cout << name << " " << b << " " << juce::String::toHexString ((juce::int64) sums[b]).paddedLeft ('0', 16) << "\n";
}
} // namespace

int main()
{
    std::cout << "# Checksums (tests/dsp/LibmChecksums.h) of the results' bits of the C library's functions\n"
                 "# that the plug-in's chain computes, in blocks of 2^" << blockBits << " float inputs,\n"
                 "# and of the tone filter's tangents at " << std::size (tangentRates) << " sample rates.\n";
    print ("tanhf", overEveryFloat (1, one<::tanhf>));
    print ("roundf", overEveryFloat (1, one<::roundf>));
    print ("exp2f", overEveryFloat (1, one<::exp2f>));
    print ("powf-0.15", overEveryFloat (1, one<powOfTheCutoffLaw>));
    print ("tan-cutoff", toneFilterTangents());
    return 0;
}
