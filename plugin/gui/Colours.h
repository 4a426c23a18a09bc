#pragma once

#include <juce_graphics/juce_graphics.h>

/** The window's palette, shared by the editor and its look-and-feel. */
namespace tarnwick::colours
{
inline const juce::Colour background { 0xff1a222e };
inline const juce::Colour header { 0xff5f8b86 };
inline const juce::Colour headerText { 0xff16202b };
inline const juce::Colour text { 0xffd8dde2 };
inline const juce::Colour textBoxText { 0xffccd4db };
inline const juce::Colour textBoxBackground { 0xff2b3643 };

inline const juce::Colour knobTrack { 0xff38424f };
inline const juce::Colour knobValue { 0xffe9e5d9 }; // value arc, pointer and the tick box's X
inline const juce::Colour knobBodyTop { 0xff3a4655 };
inline const juce::Colour knobBodyBottom { 0xff29323f };
inline const juce::Colour knobOutline { 0xff141b24 };
inline const juce::Colour tickBoxTicked { 0xff5f8b86 };
inline const juce::Colour tickBoxUnticked { 0xff3c4a58 };
} // namespace tarnwick::colours
