#pragma once

#include "Parameters.h"

#include <juce_core/juce_core.h>

/** Values as people write them (in presets, on a tool's command line): the
    plug-in's own reading of such text, which every format and tool shares. */
namespace tarnwick
{
/** Reads the whole text, spaces around it aside, as a finite number. */
bool parseNumber (const juce::String& text, double& value);

/** The parameter with this ID, or null. */
const parameters::Definition* definitionFor (const juce::String& parameterId);

/** The texts a user may write for a choice: VIBE's characters, FREEZE's
    states; empty for a numeric parameter. */
juce::StringArray choicesFor (const parameters::Definition&);

/** The parameters' IDs, for a message: "RUIN, VIBE, MIX, WIDTH, FREEZE". */
juce::String knownParameterIds();

/** A value as a user writes it (RUIN 0 to 1, MIX 0 to 100, WIDTH 0 to 150,
    VIBE Tape/Tube/Digital, FREEZE off/on, 0/1 or false/true) as the text
    the parameter's own conversion reads; nothing, with the reason in
    `error`, for a value the parameter does not take. */
juce::String canonicalParameterText (const juce::String& parameterId, const juce::String& text, juce::String& error);
} // namespace tarnwick
