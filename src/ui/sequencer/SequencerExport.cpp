/*
 * Turns a pattern and rendered audio into files: a two-track MIDI file, a WAV of the mix and one
 * WAV per audible lane. buildMidiFile() computes its notes from the pattern, while audio arrives
 * as buffers that are already rendered. Both kinds go through writeThroughTemporary(), which takes
 * one function to fill the stream and another to check the result on disk. Failures travel back as
 * texts for the user, and an empty error text means that nothing failed. The MIDI notes, the stem
 * list and the stem export share audibleLanes(), so they agree on which lanes are heard.
 */
#include "ui/sequencer/SequencerExport.h"

#include "library/AssetFiles.h"
#include "processor/SequencerTiming.h"
#include "state/StateTreeIds.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tamzo::exporting
{
namespace
{
using LanePattern = PLOVEKAudioProcessor::LanePattern;
using RollTiming = PLOVEKAudioProcessor::StepData::RollTiming;

// Indexed directly by lane in buildMidiFile(), so it needs an entry for every voice, in lane
// order.
constexpr int laneMidiNotes[] = { 36, 38, 42, 46, 39, 45, 43, 41, 49 };
constexpr int ticksPerQuarter = 960;
constexpr double exportSampleRate = 44100.0;

// These names say nothing about the pattern, so exportStemFor() passes over them in any letter
// case.
bool isManualName (const juce::String& stem)
{
    return stem.isEmpty() || stem.equalsIgnoreCase ("Manual") || stem.equalsIgnoreCase ("Untitled");
}

// Null stands for a file that did not open; writeThroughTemporary() turns it into the "could not
// open" text.
std::unique_ptr<juce::OutputStream> openFileStream (const juce::File& file, int bufferSize)
{
    auto stream = std::make_unique<juce::FileOutputStream> (file, (size_t) bufferSize);
    if (! stream->openedOk())
        return nullptr;
    return stream;
}

// Passes everything on to a stream it does not own and remembers any failure, so the WAV writer, which
// finishes its header only when it is destroyed and reports nothing then, can still be checked.
class CheckedStream : public juce::OutputStream
{
public:
    // The flag belongs to the caller because it is read after the writer has destroyed this
    // stream; it must outlive the stream.
    CheckedStream (juce::OutputStream& target, bool& failureFlag) : out (target), failed (failureFlag) {}

    void flush() override { out.flush(); }
    bool setPosition (juce::int64 position) override { return note (out.setPosition (position)); }
    juce::int64 getPosition() override { return out.getPosition(); }
    bool write (const void* data, size_t size) override { return note (out.write (data, size)); }

private:
    bool note (bool ok)
    {
        // Once set the flag stays set, so a later successful write cannot hide an earlier failure.
        failed = failed || ! ok;
        return ok;
    }

    juce::OutputStream& out;
    bool& failed;
};

// The texts of one kind of file.
struct Failures
{
    // Filled by position in the brace lists below: the opening text first, then the writing text.
    juce::String open, write;
};

const juce::String replaceFailure ("Could not put the exported file in place of the existing one. The existing file was left "
                                   "as it was.");

juce::String folderInTheWay (const juce::File& destination)
{
    return "\"" + destination.getFileName() + "\" is a folder, so nothing was exported there. Choose another file name.";
}

juce::String folderGone (const juce::String& openFailure, const juce::File& destination)
{
    return openFailure + " The folder \"" + destination.getParentDirectory().getFullPathName()
           + "\" is no longer there; choose another place to export to.";
}

// Writes the destination through a hidden temporary file beside it: `fill` writes the stream, and
// the file is moved onto the destination only when every write and the flush succeeded and
// `holdsWhatWasMeant` finds on disk exactly what was meant. A stream's own report is not enough: a
// file stream takes a failed flush (a full disk at the last block) for success.
juce::String writeThroughTemporary (const juce::File& destination, int bufferSize, const Failures& failures, const StreamOpener& open,
                                    const std::function<juce::String (juce::OutputStream&)>& fill,
                                    const std::function<bool (const juce::File&)>& holdsWhatWasMeant)
{
    // Set inside the lambda and returned only for Failure::notFilled, so each path there that
    // returns false has to set it first.
    juce::String fillError;
    const auto failure = tamzo::presets::writeFileVerified (destination, [&] (const juce::File& temporary)
    {
        // An empty opener means an ordinary file stream. The stream is local to this lambda, so
        // the file is closed again by the time the lambda returns.
        auto stream = (open ? open : openFileStream) (temporary, bufferSize);
        if (stream == nullptr)
        {
            fillError = failures.open;
            return false;
        }
        if (fillError = fill (*stream); fillError.isNotEmpty())
            return false;

        stream->flush();
        // The flush returns nothing, so its result is read from the status. Only a file stream has
        // one; an opener may supply another kind, for which the cast gives null and the test is
        // skipped.
        if (auto* file = dynamic_cast<juce::FileOutputStream*> (stream.get()); file != nullptr && file->getStatus().failed())
        {
            fillError = failures.write;
            return false;
        }
        return true;
    }, holdsWhatWasMeant);

    using Failure = tamzo::presets::WriteFailure;
    switch (failure)
    {
        case Failure::none: return {};
        case Failure::targetIsFolder: return folderInTheWay (destination);
        case Failure::noTemporary:
            // A temporary that cannot be made has two explanations, and the text names the
            // vanished folder only when it really is missing.
            return destination.getParentDirectory().isDirectory() ? failures.open : folderGone (failures.open, destination);
        case Failure::notFilled: return fillError;
        case Failure::notAsMeant: return failures.write;
        case Failure::hasOtherNames:
            return "\"" + destination.getFileName() + "\" also has another name (a hard link), which would keep the old "
                   "content, so nothing was exported there. The existing file was left as it was. Choose another file name.";
        // Leaves the switch for the replacement text, as would any value without a case of its
        // own.
        case Failure::notMoved: break;
    }
    return replaceFailure;
}

// A standard MIDI file: "MThd" of length 6 naming `tracks` tracks, then exactly that many "MTrk"
// chunks, each ending in end-of-track, filling the file to its last byte. The framework reports a
// track it failed to write as success, so the bytes are looked at instead.
bool isCompleteMidiFile (const juce::MemoryBlock& bytes, int tracks)
{
    const auto* b = static_cast<const juce::uint8*> (bytes.getData());
    const auto size = bytes.getSize();
    // Each byte is widened to size_t before the shift, so a top byte of 0x80 or more does not run
    // into a sign bit.
    const auto bigEndian32 = [b] (size_t at) { return ((size_t) b[at] << 24) | ((size_t) b[at + 1] << 16) | ((size_t) b[at + 2] << 8) | b[at + 3]; };

    // The size test comes first because the other tests read up to byte 11 of the 14 byte header.
    // The track count is the 16-bit value in bytes 10 and 11.
    if (size < 14 || std::memcmp (b, "MThd", 4) != 0 || bigEndian32 (4) != 6 || ((b[10] << 8) | b[11]) != tracks)
        return false;

    size_t at = 14;
    for (int track = 0; track < tracks; ++track)
    {
        // Here at never exceeds size, so the subtraction cannot wrap around. Comparing the
        // remainder, instead of adding to at, also keeps a huge length in a damaged chunk from
        // overflowing.
        if (size - at < 8 || std::memcmp (b + at, "MTrk", 4) != 0)
            return false;
        const auto length = bigEndian32 (at + 4);
        at += 8;
        // Three bytes are the least that can hold the end-of-track event FF 2F 00 looked for
        // below. A chunk of length 4 starting at 14 has its data at 22 and must end with those
        // bytes at 23 to 25.
        if (length < 3 || size - at < length)
            return false;
        at += length;
        if (b[at - 3] != 0xff || b[at - 2] != 0x2f || b[at - 1] != 0x00)
            return false;
    }
    // Bytes left over after the last track make the file count as incomplete too.
    return at == size;
}

// The size of a WAV file of this shape without its samples: the writer puts the same header in front
// of any length below four gigabytes.
juce::int64 wavHeaderSize (int channels)
{
    // The inner scope matters: the writer finishes its header and the memory stream settles the
    // block's size only when they are destroyed, which has to happen before the size is read.
    juce::MemoryBlock header;
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::MemoryOutputStream (header, false), exportSampleRate, (unsigned int) channels, 24, {}, 0));
        // The writer does not accept this channel count; the caller sees the negative size and
        // rejects the file.
        if (writer == nullptr)
            return -1;
    }
    return (juce::int64) header.getSize();
}

// The header's own account (read by the WAV reader) and the file's size both match the buffer.
bool isCompleteWavFile (const juce::File& file, const juce::AudioBuffer<float>& buffer)
{
    const auto headerSize = wavHeaderSize (buffer.getNumChannels());
    // Three bytes per 24-bit sample, counted in 64 bits so that long buffers do not overflow. WAV
    // chunks are padded to an even length: 1001 mono samples are 3003 bytes and take 3004 in the
    // file.
    const auto sampleBytes = (juce::int64) buffer.getNumSamples() * buffer.getNumChannels() * 3;
    if (headerSize < 0 || file.getSize() != headerSize + sampleBytes + (sampleBytes & 1))
        return false;

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (file), true));
    return reader != nullptr && reader->lengthInSamples == buffer.getNumSamples()
           && (int) reader->numChannels == buffer.getNumChannels() && reader->bitsPerSample == 24
           && reader->sampleRate == exportSampleRate;
}

// The step that owns lane step p: the first step of p's bar whose glued region reaches past p.
bool ownsItself (const LanePattern& lane, int p, int stepsPerBar, int laneLength)
{
    // Starts at the first step of p's bar, as glue is not followed across a bar line. With 16
    // steps per bar and a span of 3 on step 17, step 18 finds 17 + 3 > 18 and returns false: its
    // owner already plays the whole region. Without a covering region a step owns itself.
    for (int r = p - p % stepsPerBar; r <= p; ++r)
    {
        const int span = PLOVEKAudioProcessor::getEffectiveRollGlueLength (lane, r, stepsPerBar, laneLength);
        if (span >= 2 && r + span > p)
            return r == p;
    }
    return true;
}
} // namespace

//==============================================================================
juce::String sanitiseExportStem (const juce::String& text)
{
    // Replaces characters that file names may not hold, then closes up the spaces: "My:Beat", a
    // tab, a space and "2" become "My-Beat 2".
    auto result = text.trim();
    if (result.isEmpty())
        return {};
    for (auto c : juce::String ("\\/:*?\"<>|"))
        result = result.replaceCharacter (c, '-');
    // Characters are matched by position, so both strings must have the same length.
    result = result.replaceCharacters ("\r\n\t", "   ");
    while (result.contains ("  "))
        result = result.replace ("  ", " ");
    return result.trim();
}

// The preset name wins over the program name: "Untitled" with program "Boom" gives "Boom". If
// neither is usable the result is empty, and the file name functions below fall back to fixed
// names.
juce::String exportStemFor (const juce::String& presetName, const juce::String& programName)
{
    if (const auto stem = sanitiseExportStem (presetName); ! isManualName (stem))
        return stem;
    const auto stem = sanitiseExportStem (programName);
    return isManualName (stem) ? juce::String() : stem;
}

// The preset name is read from a snapshot of the processor's state, the program name from the
// processor itself.
juce::String currentExportStem (PLOVEKAudioProcessor& processor)
{
    const auto snapshot = processor.captureCurrentStateSnapshot();
    return exportStemFor (snapshot.getProperty (StateTreeIds::presetName).toString(),
                          processor.getProgramName (processor.getCurrentProgram()));
}

juce::String midiFileNameFor (const juce::String& stem)
{
    return stem.isEmpty() ? "tamzo-sequence.mid" : stem + " MIDI.mid";
}

juce::String mixFileNameFor (const juce::String& stem)
{
    return stem.isEmpty() ? "tamzo-sequence.wav" : stem + " Mix.wav";
}

juce::String stemFileNameFor (const juce::String& stem, int lane)
{
    // An index out of range uses the nearest lane. Spaces in the lane name become hyphens, so stem
    // "Boom" and a lane "A B" give "Boom - A-B.wav".
    const auto name = laneNames[juce::jlimit (0, tamzo::numVoices - 1, lane)].replaceCharacter (' ', '-') + ".wav";
    return stem.isEmpty() ? name : stem + " - " + name;
}

// Mute beats solo: a lane that is both stays silent, yet its solo still silences every lane that
// is not soloed.
std::array<bool, tamzo::numVoices> audibleLanes (const Pattern& pattern)
{
    const bool anySolo = std::any_of (pattern.lanes.begin(), pattern.lanes.end(), [] (const LanePattern& l) { return l.solo; });
    std::array<bool, tamzo::numVoices> audible {};
    for (size_t lane = 0; lane < audible.size(); ++lane)
        audible[lane] = ! pattern.lanes[lane].muted && (! anySolo || pattern.lanes[lane].solo);
    return audible;
}

//==============================================================================
juce::MidiFile buildMidiFile (const Pattern& pattern, float swing, double bpm, RhythmEngine::TimeSignature timeSignature)
{
    const int d = (timeSignature.denominator == 2 || timeSignature.denominator == 4 || timeSignature.denominator == 8)
                      ? timeSignature.denominator
                      : 4;
    // The numerator is held to 2 to 12 and an unknown denominator counts as 4, so the step length
    // below never divides by zero.
    const int n = std::clamp (timeSignature.numerator, 2, 12);
    const bool compound = d == 8 && n >= 4 && n % 3 == 0;
    // 4/4 has 16 steps and 6/8, being compound, has 12. From 8/4 upwards the count stops at 28.
    const int stepsPerBar = std::min (28, compound ? 2 * n : 4 * n);
    const int totalSteps = stepsPerBar * (pattern.patternBars >= 2 ? 2 : 1);
    // Quarter notes in a bar divided by its steps: 0.25 for 4/4 and also for 6/8 (3 / 12). With
    // the capped 12/4 a step grows to 12 / 28, so the bar keeps its full length.
    const double quartersPerStep = (4.0 / d) * n / stepsPerBar;
    const int swingPeriod = compound ? 3 : 2;
    // The furthest a swung step can move, half a step or a third, so it never reaches its
    // neighbour or a time before zero.
    const double swingSpan = (compound ? 0.33 : 0.5) * quartersPerStep;
    const double swingAmount = std::clamp ((double) swing, 0.0, 1.0);
    const double swingCentre = swingAmount - 0.5;
    // The delay of every second roll hit as a share of the hit spacing; the cap of 0.15 is reached
    // at a swing of 0.6.
    const double rollSwing = std::min (0.15, 0.25 * swingAmount);

    const auto audible = audibleLanes (pattern);
    juce::MidiMessageSequence notes;

    for (int f = 0; f < totalSteps; ++f)
    {
        const double base = f * quartersPerStep;
        for (int laneIndex = 0; laneIndex < tamzo::numVoices; ++laneIndex)
        {
            if (! audible[(size_t) laneIndex])
                continue;

            const auto& lane = pattern.lanes[(size_t) laneIndex];
            const int length = lane.activeLength <= 0 ? 1 : std::min (lane.activeLength, totalSteps);
            // Each lane repeats on its own length: with a length of 12, loop step 13 plays lane
            // step 1. Glue is looked up by lane step, but time and swing follow the loop step f.
            const int p = f % length;
            if (! ownsItself (lane, p, stepsPerBar, length))
                continue;

            const auto& step = lane.steps[(size_t) p];
            if (! step.active)
                continue;

            // Never below 1, because a note-on with velocity 0 is read as a note-off. A velocity
            // of 0.5 gives 63.5, rounded to 64.
            const auto velocity = (juce::uint8) std::clamp ((int) std::lround (step.velocity * 127.0), 1, 127);
            double start = base;
            // Swings the second step of every pair, or of every three in compound time. With
            // weight 1 and swing 0.75 in 4/4 the position is 0.75 and the step comes 0.0625
            // quarters, or 60 ticks, late; swing 0.5 moves nothing and less moves it earlier.
            if (f % swingPeriod == 1)
            {
                const double position = 0.5 + (double) tamzo::sequencer::laneSwingWeights[laneIndex] * swingCentre;
                start = base + (2.0 * std::clamp (position, 0.0, 1.0) - 1.0) * swingSpan;
            }

            const int span = PLOVEKAudioProcessor::getEffectiveRollGlueLength (lane, p, stepsPerBar, length);
            const int glue = span >= 2 ? span : 1;
            const int hits = tamzo::sequencer::rollHitsFor (step.rollDivision);
            // The hits share the whole glued region: 3 steps of 0.25 with 4 hits are 0.1875
            // quarters apart, or 180 ticks.
            const double subLength = glue * quartersPerStep / hits;
            // At most 0.8 of the spacing, so even a hit delayed by 0.15 ends at 0.95 of it, before
            // the next one starts on the same note.
            const double noteLength = std::min (0.8 * subLength, 0.1);

            for (int i = 0; i < hits; ++i)
            {
                double t = start + i * subLength;
                if (step.rollTiming == RollTiming::swing && i % 2 == 1)
                    t += rollSwing * subLength;
                const int note = laneMidiNotes[laneIndex];
                // Times are in quarter notes up to here and become ticks only now. The sequence
                // sorts events by time as they are added, so the order of lanes and hits does not
                // matter.
                notes.addEvent (juce::MidiMessage::noteOn (1, note, velocity).withTimeStamp (t * ticksPerQuarter));
                notes.addEvent (juce::MidiMessage::noteOff (1, note, (juce::uint8) 0).withTimeStamp ((t + noteLength) * ticksPerQuarter));
            }
        }
    }

    juce::MidiMessageSequence tempo;
    // MIDI stores a tempo as microseconds per quarter note: 120 bpm is 500000. The lower limit of
    // 1 keeps a zero tempo from dividing by zero.
    tempo.addEvent (juce::MidiMessage::tempoMetaEvent ((int) std::lround (60000000.0 / std::max (bpm, 1.0))));
    tempo.addEvent (juce::MidiMessage::timeSignatureMetaEvent (timeSignature.numerator, timeSignature.denominator));

    juce::MidiFile file;
    file.setTicksPerQuarterNote (ticksPerQuarter);
    // The tempo track goes first, and exportMidiFile() checks for exactly these two tracks; a
    // further track needs that count changed too.
    file.addTrack (tempo);
    file.addTrack (notes);
    return file;
}

juce::String exportMidiFile (const Pattern& pattern, float swing, const PLOVEKAudioProcessor::SequencerTimingStatus& timing,
                             const juce::File& destination, const StreamOpener& open)
{
    const Failures failures { "Could not open MIDI destination file.",
                              "Could not write the MIDI file (is the disk full?). Any earlier file was left as it was." };

    // Made whole in memory first, so what reaches the disk can be compared byte for byte.
    juce::MemoryOutputStream memory;
    if (! buildMidiFile (pattern, swing, timing.bpm, timing.timeSignature).writeTo (memory, 1))
        return failures.write;
    const auto bytes = memory.getMemoryBlock();
    if (! isCompleteMidiFile (bytes, 2))
        return failures.write;

    // The lambdas refer to bytes and failures on this stack frame, which is fine because both are
    // used before the call returns.
    return writeThroughTemporary (
        destination, 16384, failures, open,
        [&] (juce::OutputStream& out) { return out.write (bytes.getData(), bytes.getSize()) ? juce::String() : failures.write; },
        [&] (const juce::File& written) { return tamzo::presets::fileHoldsExactly (written, bytes.getData(), bytes.getSize()); });
}

//==============================================================================
juce::String exportWavFile (const juce::AudioBuffer<float>& buffer, const juce::File& destination, const juce::String& openError,
                            const juce::String& writerError, const juce::String& writeError, const StreamOpener& open)
{
    return writeThroughTemporary (destination, 32768, { openError, writeError }, open,
                                  [&] (juce::OutputStream& out) -> juce::String
                                  {
                                      // Declared before the writer, since destroying the writer
                                      // may still write to the checked stream and set this flag.
                                      bool streamFailed = false;
                                      auto* checked = new CheckedStream (out, streamFailed);
                                      juce::WavAudioFormat wav;
                                      std::unique_ptr<juce::AudioFormatWriter> writer (
                                          wav.createWriterFor (checked, exportSampleRate, (unsigned int) buffer.getNumChannels(), 24, {}, 0));
                                      if (writer == nullptr)
                                      {
                                          // The writer takes over the stream only when it is
                                          // created, so on this path the stream must be deleted
                                          // here.
                                          delete checked;
                                          return writerError;
                                      }
                                      const bool written = writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
                                      // The header is completed here, and the checked stream goes with the writer.
                                      writer.reset();
                                      // Read only after the reset, so that a failure while the
                                      // header was being completed counts as well.
                                      return written && ! streamFailed ? juce::String() : writeError;
                                  },
                                  [&] (const juce::File& written) { return isCompleteWavFile (written, buffer); });
}

juce::String exportMixFile (const juce::AudioBuffer<float>& buffer, const juce::File& destination, const StreamOpener& open)
{
    return exportWavFile (buffer, destination, "Could not open audio destination file.", "Could not create WAV writer.",
                          "Could not write the audio file (is the disk full?). Any earlier file was left as it was.", open);
}

// Gives the paths that exportStems() writes for the same arguments, in lane order. Both take the
// names from stemFileNameFor() and must go on doing so, or this list would no longer match the
// files.
juce::Array<juce::File> stemFilesFor (const Pattern& pattern, const juce::File& folder, const juce::String& stem)
{
    juce::Array<juce::File> files;
    const auto audible = audibleLanes (pattern);
    for (int lane = 0; lane < tamzo::numVoices; ++lane)
        if (audible[(size_t) lane])
            files.add (folder.getChildFile (stemFileNameFor (stem, lane)));
    return files;
}

// Renders and writes one lane at a time, so only one buffer is held at once. The first error ends
// the run: stems already written stay in the folder, and the result carries the error without a
// summary.
StemsResult exportStems (const Pattern& pattern, const std::function<juce::AudioBuffer<float> (int)>& render,
                         const juce::File& folder, const juce::String& stem, const StreamOpener& open)
{
    const auto audible = audibleLanes (pattern);
    juce::StringArray exported, skipped;
    for (int lane = 0; lane < tamzo::numVoices; ++lane)
    {
        // A silent lane is left out before rendering and named in the summary.
        if (! audible[(size_t) lane])
        {
            skipped.add (laneNames[lane]);
            continue;
        }
        const auto buffer = render (lane);
        const auto error = exportWavFile (buffer, folder.getChildFile (stemFileNameFor (stem, lane)),
                                          "Could not open audio stem destination file.", "Could not create WAV writer for audio stem.",
                                          "Could not write the " + laneNames[lane]
                                              + " stem (is the disk full?). Any earlier file was left as it was.",
                                          open);
        if (error.isNotEmpty())
            return { error, {} };
        exported.add (laneNames[lane]);
    }

    // With no audible lane both texts of the result are empty, so a caller can tell this from an
    // error and from a finished export.
    if (exported.isEmpty())
        return {};
    auto summary = "Exported stems: " + exported.joinIntoString (", ") + ".";
    if (! skipped.isEmpty())
        summary << "\nSkipped (muted or excluded by solo): " << skipped.joinIntoString (", ") << ".";
    return { {}, summary };
}
} // namespace tamzo::exporting
