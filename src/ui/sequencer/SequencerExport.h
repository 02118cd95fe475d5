#pragma once

#include "processor/PluginProcessor.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <memory>

// The pattern as files: a standard MIDI file, a WAV mix and WAV stems. Each export is a function of
// its inputs and a destination and returns what went wrong in words for the user (empty on success).
// Every file is written to a hidden file beside its destination first and moved onto it only once the
// bytes on disk are checked to be the bytes meant, so a failed export (a full disk included) leaves an
// earlier file exactly as it was. A destination reached through a link is written where the link leads.
namespace tamzo::exporting
{
using Pattern = PLOVEKAudioProcessor::Pattern;

inline const juce::StringArray laneNames { "Kick", "Snare", "HH", "HH Open", "Clap", "Tom 1", "Tom 2", "Tom 3", "Crash" };

// Opens the stream that fills the temporary file; nullptr when it cannot be opened. Tests hand in a
// failing stream here.
using StreamOpener = std::function<std::unique_ptr<juce::OutputStream> (const juce::File& temporary, int bufferSize)>;

// A file-name-safe stem: trimmed, \ / : * ? " < > | made "-", line breaks and tabs made spaces,
// runs of spaces made one. Possibly empty.
juce::String sanitiseExportStem (const juce::String& text);

// The stem of export file names: the preset name, else the program name, cleaned; empty when both are
// empty, "Manual" or "Untitled".
juce::String exportStemFor (const juce::String& presetName, const juce::String& programName);
juce::String currentExportStem (PLOVEKAudioProcessor& processor);

// Default names offered by the save choosers.
juce::String midiFileNameFor (const juce::String& stem);
juce::String mixFileNameFor (const juce::String& stem);
// "My Beat - HH-Open.wav", or "HH-Open.wav" without a stem.
juce::String stemFileNameFor (const juce::String& stem, int lane);

// Lanes that sound: not muted, and soloed when any lane is.
std::array<bool, tamzo::numVoices> audibleLanes (const Pattern& pattern);

// One pass of the pattern as a format-1 file at 960 ticks per quarter note: a tempo track, then the
// notes with swing, glued steps and rolls.
juce::MidiFile buildMidiFile (const Pattern& pattern, float swing, double bpm, RhythmEngine::TimeSignature timeSignature);

juce::String exportMidiFile (const Pattern& pattern, float swing, const PLOVEKAudioProcessor::SequencerTimingStatus& timing,
                             const juce::File& destination, const StreamOpener& open = {});

// 24-bit WAV at 44.1 kHz of the whole buffer. The two texts name the failures to open and to start.
juce::String exportWavFile (const juce::AudioBuffer<float>& buffer, const juce::File& destination, const juce::String& openError,
                            const juce::String& writerError, const juce::String& writeError, const StreamOpener& open = {});

juce::String exportMixFile (const juce::AudioBuffer<float>& buffer, const juce::File& destination, const StreamOpener& open = {});

struct StemsResult
{
    juce::String error;   // the first failure; the stems written before it stay
    juce::String summary; // what was written and skipped; empty when nothing was audible
};

// Files the stems export would write into the folder, in lane order.
juce::Array<juce::File> stemFilesFor (const Pattern& pattern, const juce::File& folder, const juce::String& stem);

// Renders (through `render`, one lane at a time) and writes each audible lane's stem.
StemsResult exportStems (const Pattern& pattern, const std::function<juce::AudioBuffer<float> (int lane)>& render,
                         const juce::File& folder, const juce::String& stem, const StreamOpener& open = {});
} // namespace tamzo::exporting
