#pragma once

/*  Where this build tree keeps what the tools and tests load: the plug-ins it
    built, the factory presets' data and VST3 files, the tools, and the tests'
    data. CMake's tarnwick_build_paths writes each target's paths into one
    small source of the target's own, so no other source's compiler flags
    hold an absolute path and the compiler cache serves every clone alike.
    A path a target was not given does not link. */
namespace tarnwick::build
{
// The plug-ins, each empty where the tree does not build its format.
extern const char* const vst3Bundle;
extern const char* const lv2Bundle;
extern const char* const clapFile;

extern const char* const presetData;
extern const char* const presetFolder;

// The tools and the standalone program, each empty where the tree does not
// build it; a cross-built tree gives a script that runs it under emulation.
extern const char* const renderTool;
extern const char* const signalTool;
extern const char* const snapshotTool;
extern const char* const presetsTool;
extern const char* const standaloneProgram;

// The tests' data in the source tree.
extern const char* const statesFolder;
extern const char* const libmSums;
} // namespace tarnwick::build
