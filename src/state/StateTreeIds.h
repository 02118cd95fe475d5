/*
 * Supplies the shared names under which state is stored in and looked up from the value tree, from
 * the root down to single steps. Each constant wraps the text that ends up in saved documents, so
 * a constant can be renamed freely, but changing its quoted text makes data saved under the old
 * text unfindable. The constants are namespace-scope objects, so static initialisers in other
 * source files must not rely on them being built first.
 */
#pragma once

#include <juce_core/juce_core.h>

// Node types and the keys that more than one state operation uses. They are pooled once at
// start-up; the 61 Voice keys and the kit dynamics keys are spelled where they are used.
namespace StateTreeIds
{
inline const juce::Identifier root { "PLOVEKState" };

inline const juce::Identifier presetName { "presetName" };
inline const juce::Identifier presetCategory { "presetCategory" };
inline const juce::Identifier presetPluginName { "presetPluginName" };
inline const juce::Identifier presetVersion { "presetVersion" };
inline const juce::Identifier presetSource { "presetSource" };

inline const juce::Identifier presetType { "presetType" };
inline const juce::Identifier presetFormatVersion { "presetFormatVersion" };
inline const juce::Identifier presetTimestamp { "presetTimestamp" };
inline const juce::Identifier factoryOrder { "factoryOrder" };

inline const juce::Identifier presetSourceDrumType { "presetSourceDrumType" };
inline const juce::Identifier presetSourceDrumIndex { "presetSourceDrumIndex" };
// The stored text has no "preset" prefix, unlike the constant, so a search of saved documents must
// use "compatibilityGroup".
inline const juce::Identifier presetCompatibilityGroup { "compatibilityGroup" };

inline const juce::Identifier presetId { "presetId" };
inline const juce::Identifier linkedKitId { "linkedKitId" };
inline const juce::Identifier linkedSequenceId { "linkedSequenceId" };
inline const juce::Identifier kitId { "kitId" };
inline const juce::Identifier sequenceId { "sequenceId" };
inline const juce::Identifier drumId { "drumId" };

inline const juce::Identifier sourcePresetId { "sourcePresetId" };

inline const juce::Identifier sequencerMode { "sequencerMode" };
inline const juce::Identifier internalTempoBpm { "internalTempoBpm" };
inline const juce::Identifier internalTimeSignatureNumerator { "internalTimeSignatureNumerator" };
inline const juce::Identifier internalTimeSignatureDenominator { "internalTimeSignatureDenominator" };
inline const juce::Identifier patternBars { "patternBars" };

// Older bar keys: never written by capture, carried along by the library, bar2Active is read.
inline const juce::Identifier bar1Active { "bar1Active" };
inline const juce::Identifier bar2Active { "bar2Active" };
inline const juce::Identifier currentEditBar { "currentEditBar" };

// A Voice node has a key with this same text, so the node being read decides whether the value
// belongs to the root or to one voice.
inline const juce::Identifier masterVolume { "masterVolume" };
inline const juce::Identifier swing { "swing" };

inline const juce::Identifier voice { "Voice" };
inline const juce::Identifier lane { "Lane" };
inline const juce::Identifier step { "Step" };

// Tells siblings of one type apart: getOrCreateIndexedChild matches on it and treats a child
// without it as -1, so such a child is never taken for number 0.
inline const juce::Identifier index { "index" };

// Does not limit what is stored: with a length of 16, writeLane still writes all 56 steps.
inline const juce::Identifier activeLength { "activeLength" };
inline const juce::Identifier complexity { "complexity" };
inline const juce::Identifier muted { "muted" };
inline const juce::Identifier solo { "solo" };
inline const juce::Identifier volume { "volume" };
inline const juce::Identifier pan { "pan" };

inline const juce::Identifier active { "active" };
inline const juce::Identifier velocity { "velocity" };
inline const juce::Identifier pitch { "pitch" };
inline const juce::Identifier rollGlueLength { "rollGlueLength" };
inline const juce::Identifier rollDivision { "rollDivision" };
inline const juce::Identifier rollTiming { "rollTiming" };
} // namespace StateTreeIds
