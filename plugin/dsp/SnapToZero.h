#pragma once

// The framework's filters snap a decaying state within 1e-8 of zero to zero
// after each block on Intel processors and leave it there on others (its
// JUCE_SNAP_TO_ZERO). This build snaps on every processor, with Intel's
// test, so that an ARM build gives an Intel build's samples. The build
// includes this file ahead of every source, framework's included.
#define JUCE_SNAP_TO_ZERO(n) if (! (n < -1.0e-8f || n > 1.0e-8f)) n = 0;
