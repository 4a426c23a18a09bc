# How the scripts' builds use the compiler cache (ccache), sourced from the
# clone's folder:
# - paths are keyed relative to the clone, so that a clone in another folder
#   (a new CI checkout, the test user's copy) hits what this one compiled;
# - __DATE__ and __TIME__ do not make a source uncacheable: JUCE 7's
#   juce_core.cpp expands them (for Time::getCompilationDate, which nothing
#   here calls), so without this it compiles anew in every tree, every
#   time, for 30 to 60 s.
export CCACHE_BASEDIR="$PWD"
export CCACHE_SLOPPINESS=time_macros
