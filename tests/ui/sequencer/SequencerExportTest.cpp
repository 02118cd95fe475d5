/*
 * Exercises the sequencer's export code from the file name to the finished file, through both the
 * export functions and the editor's prompts. The first tests compare names and MIDI bytes directly
 * and let outside tools, mido and sox, read the results back, so the writer is not judged by its
 * own reader. The audio fixture renders a small pattern and checks stem selection, links, missing
 * folders and failed writes. The GUI fixture replaces the panel's chooser and alert hooks with
 * recorders, presses the modal's buttons and then looks at the folder and the recorded alerts.
 * Failures come from output streams injected through a stream opener or from a file-size limit,
 * and the recurring rule is that the earlier file survives and no temporary stays behind. Tests
 * that need a tool skip themselves when it is absent.
 */
#include "ui/sequencer/SequencerTestSupport.h"

#include "ui/editor/PluginEditor.h"
#include "support/FileFixtures.h"
#include "support/FileSizeLimit.h"
#include "ui/sequencer/SequencerExport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>
#include <map>

using Pattern = PLOVEKAudioProcessor::Pattern;
using RollTiming = PLOVEKAudioProcessor::StepData::RollTiming;
namespace ex = tamzo::exporting;

namespace
{
// Runs a Debian tool and returns its output; empty with a failure when it does not finish cleanly.
juce::String runTool (const juce::StringArray& command)
{
    juce::ChildProcess process;
    if (! process.start (command))
        return {};
    // The output is drained before the wait, because a child that fills its pipe blocks until
    // someone reads it and would then sit out the 30 second timeout.
    const auto output = process.readAllProcessOutput();
    process.waitForProcessToFinish (30000);
    EXPECT_EQ (process.getExitCode(), 0u) << command.joinIntoString (" ") << "\n" << output;
    return output;
}

// Tells by the exit code whether the probe ran, so a Python without the mido module counts as
// missing just as an absent program does.
bool haveTool (const juce::StringArray& probe)
{
    juce::ChildProcess process;
    // Stream flags of 0 capture no output, so nothing has to be read before waiting.
    if (! process.start (probe, 0))
        return false;
    process.waitForProcessToFinish (30000);
    return process.getExitCode() == 0;
}

// GTEST_SKIP returns from the function it stands in, so this belongs directly in a test body,
// before the work that needs the tool. Inside a helper it would leave the helper and let the test
// run on.
#define REQUIRE_TOOL(probe, name)                                                                                                  \
    if (! haveTool (probe))                                                                                                        \
    GTEST_SKIP() << name << " is not installed (scripts/setup.sh installs it)"

// Importing the module is the real check here: python3 may be installed without it, and the import
// then ends with a non-zero exit code.
const juce::StringArray midoProbe { "/usr/bin/python3", "-c", "import mido" };
const juce::StringArray soxProbe { "sox", "--version" };

// Every note event of the second track, read back by mido: "on 36 102 0" per line (note, velocity,
// absolute tick), preceded by the header line "format tracks division".
const char* const midoReader = R"(
import sys, mido
for path in sys.argv[1:]:
    f = mido.MidiFile(path)
    print('FILE', f.type, len(f.tracks), f.ticks_per_beat)
    t = 0
    for m in f.tracks[0]:
        t += m.time
        if m.type == 'set_tempo': print('tempo', m.tempo, t)
        if m.type == 'time_signature': print('sig', m.numerator, m.denominator, t)
    t = 0
    for m in f.tracks[1] if len(f.tracks) > 1 else []:
        t += m.time
        if m.type == 'note_on' and m.velocity > 0: print('on', m.note, m.velocity, t)
        elif m.type in ('note_off', 'note_on'): print('off', m.note, t)
)";

Pattern emptyPattern()
{
    return tamzo::test::makeEmptyPattern (16);
}

// Switches a step on and hands back a reference into the pattern, so a caller can go on to set
// roll fields on the same step. The lane's activeLength is not touched: a step beyond it, such as
// step 20 in a 16-step lane, needs the length raised by the caller.
PLOVEKAudioProcessor::StepData& on (Pattern& p, int lane, int step, float velocity = 0.8f)
{
    auto& s = p.lanes[(size_t) lane].steps[(size_t) step];
    s.active = true;
    s.velocity = velocity;
    return s;
}

// A file that does not exist gives an empty block rather than a failure, so comparisons on the
// result have to expect real content.
juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block;
}

// Fails every write after the first `limit` bytes, like a disk that fills up half-way.
class FailingStream : public juce::OutputStream
{
public:
    FailingStream (const juce::File& file, size_t limitBytes) : out (file), limit (limitBytes) {}
    void flush() override { out.flush(); }
    bool setPosition (juce::int64 p) override { return out.setPosition (p); }
    juce::int64 getPosition() override { return out.getPosition(); }
    bool write (const void* data, size_t size) override
    {
        // A write that would cross the limit is refused whole. With a limit of 30 and 28 bytes
        // taken, a 4-byte write stores nothing, while a 2-byte one would still pass.
        if (written + size > limit)
            return false;
        // Counts bytes accepted, not the position in the file, so rewriting a header after a seek
        // uses up the limit too.
        written += size;
        return out.write (data, size);
    }

private:
    juce::FileOutputStream out;
    size_t limit, written = 0;
};

// The byte count is captured by value, so the opener can be stored in the panel and used later.
// Each call makes a new stream with its own count, which means that in a stems export the limit
// applies per file and not to the whole set.
ex::StreamOpener failingAfter (size_t bytes)
{
    return [bytes] (const juce::File& file, int) { return std::make_unique<FailingStream> (file, bytes); };
}

// Takes every write and reports every step as done, but its flush puts all except the last `lost`
// bytes on disk: the final flush of a nearly full disk, which a file stream does not report.
class LosingFlushStream : public juce::OutputStream
{
public:
    // Only remembers the destination; the file is not opened until flush. Data that is never
    // flushed therefore does not reach the disk at all.
    LosingFlushStream (const juce::File& destination, size_t lostBytes) : file (destination), lost (lostBytes) {}
    void flush() override
    {
        juce::FileOutputStream out (file);
        // A FileOutputStream opens an existing file at its end, and truncate cuts at the current
        // position. Going back to 0 first empties the file, so a repeated flush replaces the
        // content instead of appending to it.
        out.setPosition (0);
        out.truncate();
        // The min keeps the unsigned subtraction from wrapping round: with 1 byte to lose and an
        // empty image it writes 0 bytes, and with an image of 500 bytes it writes 499.
        out.write (image.getData(), image.getDataSize() - std::min (lost, image.getDataSize()));
    }
    bool setPosition (juce::int64 p) override { return image.setPosition (p); }
    juce::int64 getPosition() override { return image.getPosition(); }
    bool write (const void* data, size_t size) override { return image.write (data, size); }

private:
    juce::File file;
    size_t lost;
    juce::MemoryOutputStream image;
};

// Here the number is how many bytes go missing at the end, whereas failingAfter takes the number
// that get through.
ex::StreamOpener losingTheLastBytes (size_t bytes)
{
    return [bytes] (const juce::File& file, int) { return std::make_unique<LosingFlushStream> (file, bytes); };
}

using tamzo::test::entriesIn;
} // namespace

//==============================================================================
TEST (SequencerExportNames, StemsAreCleanedAndManualNamesFallBack)
{
    // Each row is a preset name, the program name to fall back on, and the stem expected from the
    // two. Characters that file systems reserve become dashes, and runs of spaces, tabs and
    // newlines shrink to one space with the ends trimmed. Accented letters stay as they are.
    // Manual and untitled count as no name in either letter case, so the program name is taken,
    // and if that is such a word too the stem is empty.
    struct Case
    {
        juce::String preset, program, stem;
    } cases[] = {
        { "Boom: Bap / 2", "", "Boom- Bap - 2" },
        { "  Night\tDrive  ", "", "Night Drive" },
        { "A  \n  B", "", "A B" },
        { "     ", "", "" },
        { "a*b?c\"d<e>f|g\\h", "", "a-b-c-d-e-f-g-h" },
        { juce::CharPointer_UTF8 ("\xc3\x89t\xc3\xa9"), "", juce::CharPointer_UTF8 ("\xc3\x89t\xc3\xa9") },
        { "MANUAL", "Deep Room", "Deep Room" },
        { "untitled", "Manual", "" },
        { "Manual", "", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (ex::exportStemFor (c.preset, c.program), c.stem) << c.preset;

    // An empty stem is a legal input to the name builders: it selects a fixed name of its own
    // instead of leaving a leading space or dash.
    EXPECT_EQ (ex::midiFileNameFor ("Boom- Bap - 2"), "Boom- Bap - 2 MIDI.mid");
    EXPECT_EQ (ex::midiFileNameFor (""), "tamzo-sequence.mid");
    EXPECT_EQ (ex::mixFileNameFor ("Beat"), "Beat Mix.wav");
    EXPECT_EQ (ex::mixFileNameFor (""), "tamzo-sequence.wav");

    // The order is the lane order, since the loop below indexes this array by lane. A change to
    // numVoices needs a matching entry here, or the loop reads past the end.
    const char* withStem[] = { "My Beat - Kick.wav",  "My Beat - Snare.wav", "My Beat - HH.wav",
                               "My Beat - HH-Open.wav", "My Beat - Clap.wav", "My Beat - Tom-1.wav",
                               "My Beat - Tom-2.wav", "My Beat - Tom-3.wav", "My Beat - Crash.wav" };
    for (int lane = 0; lane < tamzo::numVoices; ++lane)
    {
        EXPECT_EQ (ex::stemFileNameFor ("My Beat", lane), withStem[lane]);
        // Without a stem the name is what follows the first spaced dash, so \"My Beat -
        // HH-Open.wav\" becomes \"HH-Open.wav\"; the dash inside HH-Open has no spaces and is not
        // taken for the separator.
        EXPECT_EQ (ex::stemFileNameFor ("", lane), juce::String (withStem[lane]).fromFirstOccurrenceOf (" - ", false, false));
    }
}

TEST (SequencerExportMidi, HeaderAndTempoTrackBytes)
{
    auto pattern = emptyPattern();
    const auto file = ex::buildMidiFile (pattern, 0.5f, 120.0, { 4, 4 });
    juce::MemoryOutputStream out;
    // The 1 asks for MIDI format 1, in which the first track carries tempo and signature and the
    // notes follow in a track of their own.
    ASSERT_TRUE (file.writeTo (out, 1));
    const auto* b = static_cast<const juce::uint8*> (out.getData());
    const std::vector<juce::uint8> header (b, b + 14);
    // After the tag and the chunk length of 6 come format 1, two tracks and the division: 0x03c0
    // is 960 ticks per quarter note, so a sixteenth is 240 ticks. The tick numbers in the table of
    // the next test rest on this.
    EXPECT_EQ (header, (std::vector<juce::uint8> { 'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 2, 0x03, 0xc0 }));

    const juce::MemoryBlock all (out.getData(), out.getDataSize());
    // The leading zero is the delta time. The payload 0x07a120 is 500000 microseconds per quarter
    // note, which is 60000000 / 120 for 120 BPM.
    const juce::uint8 tempo[] = { 0x00, 0xff, 0x51, 0x03, 0x07, 0xa1, 0x20 };
    // MIDI stores the denominator as a power of two, so the 4 and 2 after the length byte stand
    // for 4/4.
    const juce::uint8 signature[] = { 0x00, 0xff, 0x58, 0x04, 0x04, 0x02, 0x01, 0x60 };
    // Looks for the bytes anywhere in the output, so the test does not depend on the order of
    // events within the tempo track.
    const auto find = [&] (const juce::uint8* bytes, size_t size)
    { return std::search (b, b + all.getSize(), bytes, bytes + size) != b + all.getSize(); };
    EXPECT_TRUE (find (tempo, sizeof (tempo))) << "tempo at tick 0";
    EXPECT_TRUE (find (signature, sizeof (signature))) << "time signature at tick 0";
}

TEST (SequencerExportMidi, NotesReadBackByMidoMatchTheTable)
{
    REQUIRE_TOOL (midoProbe, "python3-mido");
    struct Case
    {
        const char* name;
        // Starts from the empty 16-step pattern and changes just what the case is about.
        std::function<void (Pattern&)> edit;
        // 0.5 leaves notes on the grid and other values shift the off-steps. A hat on step 1 sits
        // at tick 240; at 0.75 it moves 60 later to 300, and at 0 it moves 120 earlier to 120. The
        // kick swings less: at 1.0 its step 3 goes from 720 to 790, which is 70 ticks, although
        // the hat already moves 60 at 0.75.
        float swing;
        // The signature changes both grid and swing. In 6/8 the steps swing in groups of three: 1
        // and 4 come 79 ticks late, at 319 and 1039, while step 2 stays at 480. In the 7/8 case 28
        // steps share a bar of 3360 ticks, 120 each, so step 27 lands on 3240.
        RhythmEngine::TimeSignature signature;
        // A note lasts 96 ticks, or four fifths of the gap when hits are closer: division 4 splits
        // a 240-tick step into gaps of 60 and notes of 48. Glue spreads the roll over several
        // steps, so 2 steps in 3 parts give hits 160 apart, and the active step 1 underneath adds
        // no note. Glue 8 from step 12 is cut to the 4 steps left in the bar: 960 / 4 puts the
        // hits 240 apart.
        std::vector<juce::String> expected; // "on note velocity tick" and "off note tick" lines of one note
        // Lines of other notes are dropped before comparing. An empty expected list therefore
        // means that this note does not sound, which is how mute is checked, and why the same solo
        // pattern appears once with note 36 and once with 38.
        int note;
    };
    // Velocity 0.8 gives 0.8 * 127 = 101.6, rounded to 102. Velocity 0 must become 1, because a
    // MIDI note-on with velocity 0 means note-off. Lanes shorter than the pattern repeat: three
    // steps are 720 ticks, so the hat returns at 720, 1440 and so on up to 3600. With two bars a
    // 16-step snare sounds again at 3840, while step 20 of a 32-step lane plays once, at 4800.
    const std::vector<Case> cases = {
        { "kick quarters", [] (Pattern& p) { for (int s : { 0, 4, 8, 12 }) on (p, 0, s); }, 0.5f, { 4, 4 },
          { "on 36 102 0", "off 36 96", "on 36 102 960", "off 36 1056", "on 36 102 1920", "off 36 2016", "on 36 102 2880", "off 36 2976" }, 36 },
        { "swing 0.75 moves the hat later", [] (Pattern& p) { on (p, 2, 1); }, 0.75f, { 4, 4 }, { "on 42 102 300", "off 42 396" }, 42 },
        { "swing 1.0 kick weight", [] (Pattern& p) { on (p, 0, 3); }, 1.0f, { 4, 4 }, { "on 36 102 790", "off 36 886" }, 36 },
        { "swing 0 moves it earlier", [] (Pattern& p) { on (p, 2, 1); }, 0.0f, { 4, 4 }, { "on 42 102 120", "off 42 216" }, 42 },
        { "swing 0.5 is straight", [] (Pattern& p) { on (p, 2, 1); }, 0.5f, { 4, 4 }, { "on 42 102 240", "off 42 336" }, 42 },
        { "6/8 swings steps 1 and 4", [] (Pattern& p) { for (int s : { 1, 2, 4 }) on (p, 2, s); }, 1.0f, { 6, 8 },
          { "on 42 102 319", "off 42 415", "on 42 102 480", "off 42 576", "on 42 102 1039", "off 42 1135" }, 42 },
        { "7/8 is not compound", [] (Pattern& p) { p.lanes[2].activeLength = 28; on (p, 2, 27); }, 0.5f, { 7, 8 },
          { "on 42 102 3240", "off 42 3336" }, 42 },
        { "division 4", [] (Pattern& p) { on (p, 0, 0).rollDivision = 4; }, 0.5f, { 4, 4 },
          { "on 36 102 0", "off 36 48", "on 36 102 60", "off 36 108", "on 36 102 120", "off 36 168", "on 36 102 180", "off 36 228" }, 36 },
        { "division 4 with roll swing", [] (Pattern& p) { auto& s = on (p, 0, 0); s.rollDivision = 4; s.rollTiming = RollTiming::swing; },
          1.0f, { 4, 4 },
          { "on 36 102 0", "off 36 48", "on 36 102 69", "off 36 117", "on 36 102 120", "off 36 168", "on 36 102 189", "off 36 237" }, 36 },
        { "glue 2 with division 3", [] (Pattern& p) { auto& s = on (p, 1, 0); s.rollGlueLength = 2; s.rollDivision = 3; on (p, 1, 1); },
          0.5f, { 4, 4 }, { "on 38 102 0", "off 38 96", "on 38 102 160", "off 38 256", "on 38 102 320", "off 38 416" }, 38 },
        { "glue 8 near the bar's end", [] (Pattern& p) { auto& s = on (p, 1, 12); s.rollGlueLength = 8; s.rollDivision = 4; }, 0.5f, { 4, 4 },
          { "on 38 102 2880", "off 38 2976", "on 38 102 3120", "off 38 3216", "on 38 102 3360", "off 38 3456", "on 38 102 3600", "off 38 3696" }, 38 },
        { "two bars", [] (Pattern& p) { p.patternBars = 2; p.lanes[0].activeLength = 32; on (p, 0, 20); on (p, 1, 0); }, 0.5f, { 4, 4 },
          { "on 38 102 0", "off 38 96", "on 38 102 3840", "off 38 3936" }, 38 },
        { "two bars, a 32-step lane", [] (Pattern& p) { p.patternBars = 2; p.lanes[0].activeLength = 32; on (p, 0, 20); }, 0.5f, { 4, 4 },
          { "on 36 102 4800", "off 36 4896" }, 36 },
        { "a lane of three repeats", [] (Pattern& p) { p.lanes[2].activeLength = 3; on (p, 2, 0, 1.0f); }, 0.5f, { 4, 4 },
          { "on 42 127 0", "off 42 96", "on 42 127 720", "off 42 816", "on 42 127 1440", "off 42 1536", "on 42 127 2160", "off 42 2256",
            "on 42 127 2880", "off 42 2976", "on 42 127 3600", "off 42 3696" }, 42 },
        { "velocity 0 is 1", [] (Pattern& p) { on (p, 4, 0, 0.0f); }, 0.5f, { 4, 4 }, { "on 39 1 0", "off 39 96" }, 39 },
        { "a muted lane is silent", [] (Pattern& p) { on (p, 0, 0); p.lanes[0].muted = true; }, 0.5f, { 4, 4 }, {}, 36 },
        { "solo excludes the others", [] (Pattern& p) { on (p, 0, 0); on (p, 1, 0); p.lanes[1].solo = true; }, 0.5f, { 4, 4 }, {}, 36 },
        { "solo keeps its own lane", [] (Pattern& p) { on (p, 0, 0); on (p, 1, 0); p.lanes[1].solo = true; }, 0.5f, { 4, 4 },
          { "on 38 102 0", "off 38 96" }, 38 },
        { "all lanes muted", [] (Pattern& p) { on (p, 0, 0); for (auto& l : p.lanes) l.muted = true; }, 0.5f, { 4, 4 }, {}, 36 },
    };

    tamzo::test::TemporaryHome home;
    const auto folder = home.folder().getChildFile ("midi");
    ASSERT_TRUE (folder.createDirectory());
    // One Python process reads the whole batch, which saves a start per case. The files are added
    // in case order and the results come back in that order.
    juce::StringArray command { "/usr/bin/python3", "-c", midoReader };
    for (size_t i = 0; i < cases.size(); ++i)
    {
        auto pattern = emptyPattern();
        cases[i].edit (pattern);
        PLOVEKAudioProcessor::SequencerTimingStatus timing;
        timing.bpm = 120.0;
        timing.timeSignature = cases[i].signature;
        const auto file = folder.getChildFile (juce::String ((int) i) + ".mid");
        // An empty string is the exporter's sign of success; otherwise it returns the message
        // meant for the user.
        ASSERT_EQ (ex::exportMidiFile (pattern, cases[i].swing, timing, file), "") << cases[i].name;
        command.add (file.getFullPathName());
    }

    const auto output = runTool (command);
    auto files = juce::StringArray::fromLines (output.trim());
    std::vector<juce::StringArray> perFile;
    for (const auto& line : files)
    {
        // A FILE line opens the group of the next case. It also repeats the header check for each
        // file: format 1, two tracks, 960 ticks.
        if (line.startsWith ("FILE"))
        {
            perFile.emplace_back();
            EXPECT_EQ (line, "FILE 1 2 960");
            continue;
        }
        // Text ahead of the first FILE line, such as an error from Python, has no group to go to,
        // and back() on an empty vector is undefined.
        ASSERT_FALSE (perFile.empty());
        perFile.back().add (line);
    }
    // Has to hold before the loop below, which uses one index for both lists.
    ASSERT_EQ (perFile.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i)
    {
        SCOPED_TRACE (cases[i].name);
        const auto& lines = perFile[i];
        EXPECT_TRUE (lines.contains ("tempo 500000 0"));
        EXPECT_TRUE (lines.contains ("sig " + juce::String (cases[i].signature.numerator) + " "
                                     + juce::String (cases[i].signature.denominator) + " 0"));
        juce::StringArray notes;
        // Picks the lines of the wanted note: the text after the first space begins with the note
        // number and getIntValue stops at the next space, so \"off 36 96\" gives 36. The prefixes
        // with their space keep tempo and sig lines out.
        for (const auto& line : lines)
            if ((line.startsWith ("on ") || line.startsWith ("off ")) && line.fromFirstOccurrenceOf (" ", false, false).getIntValue() == cases[i].note)
                notes.add (line);
        juce::StringArray expected;
        for (const auto& e : cases[i].expected)
            expected.add (e);
        EXPECT_EQ (notes, expected);
    }
}

//==============================================================================
class SequencerExportAudio : public tamzo::test::ProcessorTest
{
protected:
    // The processor member is already built when this body runs. The pattern has kicks on the four
    // quarters and one snare on step 4, which leaves the other lanes unmuted but without steps;
    // the stems test uses lane 5 as its silent one.
    SequencerExportAudio()
    {
        tamzo::test::editLiveState (*processor, [] (PLOVEKAudioProcessor& p)
                                    {
                                        p.pattern = tamzo::test::makeEmptyPattern (16);
                                        for (int s : { 0, 4, 8, 12 })
                                            on (p.pattern, 0, s);
                                        on (p.pattern, 1, 4);
                                    });
        folder = home.folder().getChildFile ("export");
        folder.createDirectory();
    }

    // A lane of -1 renders the whole mix, and a lane number renders that lane alone.
    juce::AudioBuffer<float> render (int lane = -1) const { return processor->renderPatternToBuffer (44100.0, 120.0, { 4, 4 }, lane); }

    // sox's own reading of the file: type, bits, channels, rate and frames.
    juce::String soxInfo (const juce::File& file)
    {
        juce::StringArray fields;
        for (const char* option : { "-t", "-b", "-c", "-r", "-s" })
            fields.add (runTool ({ "soxi", option, file.getFullPathName() }).trim());
        return fields.joinIntoString (" ");
    }

    std::unique_ptr<PLOVEKAudioProcessor> processor = tamzo::test::makeProcessor (tamzo::test::Wrapper::standalone);
    juce::File folder;
};

TEST_F (SequencerExportAudio, TheMixReadsBackAs24BitStereoAt44100WithItsTail)
{
    REQUIRE_TOOL (soxProbe, "sox");
    const auto mix = folder.getChildFile ("Beat Mix.wav");
    const auto buffer = render();
    ASSERT_EQ (ex::exportMixFile (buffer, mix), "");
    // The frames are one bar plus a tail: a 4/4 bar at 120 BPM takes 2 seconds or 88200 frames,
    // and the remaining 264600 are 6 seconds for sounds to ring out.
    EXPECT_EQ (soxInfo (mix), "wav 24 2 44100 352800");

    // sox decodes the samples; they equal the render within 24-bit steps.
    const auto raw = folder.getChildFile ("mix.f32");
    runTool ({ "sox", mix.getFullPathName(), "-t", "f32", raw.getFullPathName() });
    const auto data = bytesOf (raw);
    // The raw file has no header, so its size is exactly frames times two channels times four
    // bytes. The loop below indexes the samples without further checks and relies on this.
    ASSERT_EQ (data.getSize(), (size_t) buffer.getNumSamples() * 2 * sizeof (float));
    const auto* samples = static_cast<const float*> (data.getData());
    float peak = 0.0f, worst = 0.0f;
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        for (int c = 0; c < 2; ++c)
        {
            // An integer WAV cannot hold values beyond full scale, so a render that goes over is
            // compared with its clipped value.
            const float expected = juce::jlimit (-1.0f, 1.0f, buffer.getSample (c, i));
            peak = juce::jmax (peak, std::abs (expected));
            worst = juce::jmax (worst, std::abs (samples[i * 2 + c] - expected));
        }
    // Two silent files would also agree, so the comparison counts only if something is heard.
    EXPECT_GT (peak, 0.01f) << "the kick sounds";
    // One 24-bit step is 1 / 2^23, that is 1 / 8388608. One step of error is allowed because +1.0
    // itself has no 24-bit value; the extra one percent absorbs float rounding.
    EXPECT_LE (worst, 1.0f / 8388608.0f * 1.01f);

    tamzo::test::editLiveState (*processor, [] (PLOVEKAudioProcessor& p) { p.pattern.patternBars = 2; });
    ASSERT_EQ (ex::exportMixFile (render(), mix), "") << "an existing file is replaced";
    // The second bar adds 88200 frames and the tail stays the same: 176400 + 264600 = 441000.
    EXPECT_EQ (soxInfo (mix), "wav 24 2 44100 441000");
    // The two entries are the mix and the raw copy made by sox.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 2) << "no temporary left behind";
}

TEST_F (SequencerExportAudio, AFailedWriteKeepsTheEarlierFileAndSaysSo)
{
    const auto mix = folder.getChildFile ("Beat Mix.wav");
    const auto midi = folder.getChildFile ("Beat MIDI.mid");
    mix.replaceWithText ("my own recording");
    midi.replaceWithText ("my own song");

    // The complete mix holds more than two million bytes (352800 frames of 6 bytes), so a limit of
    // 100000 strikes well inside the sample data, after many writes have gone through.
    const auto error = ex::exportMixFile (render(), mix, failingAfter (100000));
    EXPECT_TRUE (error.contains ("Could not write the audio file")) << error;
    EXPECT_EQ (mix.loadFileAsString(), "my own recording");

    PLOVEKAudioProcessor::SequencerTimingStatus timing;
    auto pattern = emptyPattern();
    on (pattern, 0, 0);
    // Twenty bytes let the 14-byte MIDI header through and stop the export in the tracks that
    // follow.
    EXPECT_TRUE (ex::exportMidiFile (pattern, 0.5f, timing, midi, failingAfter (20)).contains ("Could not write the MIDI file"));
    EXPECT_EQ (midi.loadFileAsString(), "my own song");
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 2) << "no temporary left behind";

    // A folder that went away after it was chosen, and a folder where the file should go.
    const auto missing = folder.getChildFile ("missing");
    EXPECT_EQ (ex::exportMidiFile (pattern, 0.5f, timing, missing.getChildFile ("x.mid")),
               "Could not open MIDI destination file. The folder \"" + missing.getFullPathName()
                   + "\" is no longer there; choose another place to export to.");
    EXPECT_TRUE (ex::exportMixFile (render(), missing.getChildFile ("x.wav")).startsWith ("Could not open audio destination file. The folder"));
    // Neither export may create the folder it was pointed at, as the files would then appear in a
    // place the user had removed.
    EXPECT_FALSE (missing.exists());

    const auto inTheWay = folder.getChildFile ("Beat.wav");
    ASSERT_TRUE (inTheWay.createDirectory().wasOk());
    EXPECT_EQ (ex::exportMixFile (render(), inTheWay), "\"Beat.wav\" is a folder, so nothing was exported there. Choose another file name.");
    EXPECT_TRUE (inTheWay.isDirectory());
    EXPECT_EQ (entriesIn (folder).joinIntoString ("|"), "Beat MIDI.mid|Beat Mix.wav|Beat.wav");
}

TEST_F (SequencerExportAudio, AnExportThroughALinkWritesTheFileItLeadsToAndKeepsTheLink)
{
    // The real file lies in a different folder from the link, so a temporary left beside either of
    // them shows up in one of the two listings below.
    const auto own = home.folder().getChildFile ("my songs");
    ASSERT_TRUE (own.createDirectory().wasOk());
    const auto real = own.getChildFile ("song.mid");
    ASSERT_TRUE (real.replaceWithText ("my own song"));
    const auto link = folder.getChildFile ("song.mid");
    ASSERT_EQ (::symlink (real.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);

    auto pattern = emptyPattern();
    on (pattern, 0, 0);
    ASSERT_EQ (ex::exportMidiFile (pattern, 0.5f, {}, link), "");
    // Moving a finished temporary over the path as given would put a plain file in place of the
    // link and leave the real song unchanged; this check and the next catch both halves of that.
    EXPECT_TRUE (link.isSymbolicLink());
    EXPECT_TRUE (bytesOf (real).toString().startsWith ("MThd"));
    EXPECT_EQ (entriesIn (own), juce::StringArray ("song.mid"));
    EXPECT_EQ (entriesIn (folder), juce::StringArray ("song.mid"));
}

TEST_F (SequencerExportAudio, StemsWriteOnlyAudibleLanesAndSummariseThem)
{
    REQUIRE_TOOL (soxProbe, "sox");
    auto pattern = emptyPattern();
    on (pattern, 0, 0);
    pattern.lanes[8].muted = true;
    std::vector<int> rendered;
    // Stands in for the processor: it notes which lanes are asked for and returns 441 silent
    // frames, so the test sees the selection of lanes without the cost of real renders.
    const auto fakeRender = [&] (int lane)
    {
        rendered.push_back (lane);
        juce::AudioBuffer<float> b (2, 441);
        b.clear();
        return b;
    };

    auto result = ex::exportStems (pattern, fakeRender, folder, "My Beat");
    EXPECT_EQ (result.error, "");
    EXPECT_EQ (result.summary, "Exported stems: Kick, Snare, HH, HH Open, Clap, Tom 1, Tom 2, Tom 3.\n"
                               "Skipped (muted or excluded by solo): Crash.");
    // Skipped lanes are not rendered at all. Lanes 1 to 7 have no steps but are unmuted, and that
    // is what makes a lane audible here.
    EXPECT_EQ (rendered, (std::vector<int> { 0, 1, 2, 3, 4, 5, 6, 7 }));
    EXPECT_TRUE (folder.getChildFile ("My Beat - HH-Open.wav").existsAsFile());
    EXPECT_FALSE (folder.getChildFile ("My Beat - Crash.wav").exists());
    EXPECT_EQ (soxInfo (folder.getChildFile ("My Beat - Tom-1.wav")), "wav 24 2 44100 441");

    // Soloed snare: one stem, eight skipped; with everything muted nothing is written or said.
    pattern.lanes[1].solo = true;
    // From here the list covers both solo exports below, the one that fails and the one that
    // succeeds.
    rendered.clear();
    result = ex::exportStems (pattern, fakeRender, folder.getChildFile ("solo"), "");
    EXPECT_TRUE (result.error.startsWith ("Could not open audio stem destination file.")) << "a missing folder fails at once";
    folder.getChildFile ("solo").createDirectory();
    result = ex::exportStems (pattern, fakeRender, folder.getChildFile ("solo"), "");
    // The snare appears twice because the attempt into the missing folder had already rendered it
    // before the file could not be opened.
    EXPECT_EQ (rendered, (std::vector<int> { 1, 1 }));
    EXPECT_TRUE (folder.getChildFile ("solo/Snare.wav").existsAsFile());
    EXPECT_TRUE (result.summary.endsWith ("Skipped (muted or excluded by solo): Kick, HH, HH Open, Clap, Tom 1, Tom 2, Tom 3, Crash."));

    for (auto& l : pattern.lanes)
        l.muted = true;
    // The folder \"none\" does not exist either, yet there is no error: with no audible lane no
    // file is opened.
    result = ex::exportStems (pattern, fakeRender, folder.getChildFile ("none"), "");
    EXPECT_EQ (result.error, "");
    EXPECT_EQ (result.summary, "");

    // An unmuted lane without steps still gets its stem, and it is silent.
    const auto silent = render (5);
    EXPECT_EQ (silent.getMagnitude (0, silent.getNumSamples()), 0.0f);
    EXPECT_GT (render (0).getMagnitude (0, silent.getNumSamples()), 0.01f);
}

//==============================================================================
class GuiSequencerExport : public tamzo::test::GuiTest
{
protected:
    // Mutes the lanes from 2 upwards, so a stems export yields exactly Kick and Snare, and sets
    // the preset name from which the file names are built.
    GuiSequencerExport()
    {
        tamzo::test::editLiveState (*processor, [] (PLOVEKAudioProcessor& p)
                                    {
                                        p.pattern = tamzo::test::makeEmptyPattern (16);
                                        on (p.pattern, 0, 0);
                                        on (p.pattern, 1, 4);
                                        for (int lane = 2; lane < tamzo::numVoices; ++lane)
                                            p.pattern.lanes[(size_t) lane].muted = true;
                                        p.presetName = "My Beat";
                                    });
        folder = home.folder().getChildFile ("export");
        folder.createDirectory();
        auto& panel = editor.sequencerPanel;
        // Records the request and answers at once, inside the call, so an export flow has run its
        // course when it returns unless it stops at a prompt. With no answer set and cancelChooser
        // false it does not reply at all, like a dialog left open; with cancelChooser true it
        // passes on an empty File, which is what cancelling gives.
        panel.launchChooser = [this] (const SequencerPanel::ChooserRequest& request, std::function<void (const juce::File&)> done)
        {
            requests.push_back (request);
            if (answer.getFullPathName().isNotEmpty() || cancelChooser)
                done (answer);
        };
        panel.showAlert = [this] (juce::MessageBoxIconType, const juce::String& title, const juce::String& message)
        { alerts.add (title + ": " + message); };
    }

    // Button 0 is CANCEL, and 1 and 2 are the choices from left to right. A failed ASSERT here
    // leaves only this helper and the test goes on, so a missing prompt shows as a failure from
    // here followed by those of the caller.
    void pressButton (int index)
    {
        auto& modal = editor.sequencerPanel.exportModal;
        ASSERT_TRUE (modal.isVisible());
        click (modal.buttons[(size_t) index], { 20.0f, 12.0f });
        pump (320);
    }

    // Members are destroyed in reverse order: the editor goes before the processor it refers to,
    // and the temporary home outlives both. Keep the three in this order.
    tamzo::test::TemporaryHome home;
    std::unique_ptr<PLOVEKAudioProcessor> processor = tamzo::test::makeProcessor (tamzo::test::Wrapper::standalone);
    PLOVEKAudioProcessorEditor editor { *processor };
    juce::File folder, answer;
    bool cancelChooser = false;
    std::vector<SequencerPanel::ChooserRequest> requests;
    juce::StringArray alerts;
};

TEST_F (GuiSequencerExport, ThePromptsLeadToTheChoosersAndCancelOpensNothing)
{
    show (editor);
    // Brings up the sequencer panel; the export button has to be showing before it can be clicked.
    editor.panelSwitcher.onChange (1);
    auto& modal = editor.sequencerPanel.exportModal;
    ASSERT_TRUE (editor.exportButton.isShowing());

    click (editor.exportButton, { 20.0f, 12.0f });
    pump (320);
    ASSERT_TRUE (modal.isVisible());
    EXPECT_EQ (modal.getBounds(), editor.getLocalBounds()) << "the prompt holds the whole window";
    ASSERT_NE (modal.exportTitleDrawable, nullptr);
    EXPECT_EQ (modal.getPanelBounds(), juce::Rectangle<int> (328, 300, 470, 143));
    EXPECT_FALSE (modal.titleLabel.isVisible());
    EXPECT_EQ (modal.buttons[0].getX(), 328 + 18) << "CANCEL on the left";
    EXPECT_EQ (modal.buttons[2].getRight(), 328 + 470 - 18);
    EXPECT_EQ (modal.buttons[1].getRight(), modal.buttons[2].getX()) << "AUDIO and MIDI touch";
    // The last child is drawn on top and gets the mouse first, so the prompt covers the other
    // controls.
    EXPECT_EQ (editor.getIndexOfChildComponent (&modal), editor.getNumChildComponents() - 1);

    pressButton (0);
    EXPECT_FALSE (modal.isVisible());
    EXPECT_TRUE (requests.empty());

    // AUDIO chains the second prompt; its CANCEL opens nothing either.
    editor.sequencerPanel.showExportChoiceModal();
    pressButton (1);
    ASSERT_TRUE (modal.isVisible());
    EXPECT_EQ (modal.messageLabel.getText(), "EXPORT AS A SINGLE AUDIO FILE OR INDIVIDUAL STEMS.");
    pressButton (0);
    EXPECT_TRUE (requests.empty());

    // The three choosers: titles, defaults from the preset name, overwrite warnings for the save dialogs.
    tamzo::test::editLiveState (*processor, [] (PLOVEKAudioProcessor& p) { p.presetName = "Boom: Bap / 2"; });
    // Walks the three routes in the order in which the requests are read below: MIDI directly,
    // then AUDIO followed by the single file, then AUDIO followed by stems. No answer is set, so
    // the recorded choosers stay unanswered and nothing is exported.
    editor.sequencerPanel.showExportChoiceModal();
    pressButton (2);
    editor.sequencerPanel.showExportChoiceModal();
    pressButton (1);
    pressButton (1);
    editor.sequencerPanel.showExportChoiceModal();
    pressButton (1);
    pressButton (2);
    ASSERT_EQ (requests.size(), 3u);
    // This home has no desktop folder, so the choosers open in the home folder.
    const auto desktop = home.folder();
    EXPECT_EQ (requests[0].title, "EXPORT TAMZO MIDI");
    EXPECT_EQ (requests[0].initialFileOrFolder.getFullPathName(), desktop.getChildFile ("Boom- Bap - 2 MIDI.mid").getFullPathName());
    EXPECT_EQ (requests[0].pattern, "*.mid");
    EXPECT_EQ (requests[1].title, "EXPORT TAMZO AUDIO");
    EXPECT_EQ (requests[1].initialFileOrFolder.getFullPathName(), desktop.getChildFile ("Boom- Bap - 2 Mix.wav").getFullPathName());
    for (int i : { 0, 1 })
        EXPECT_NE (requests[(size_t) i].flags & juce::FileBrowserComponent::warnAboutOverwriting, 0);
    EXPECT_EQ (requests[2].title, "EXPORT TAMZO STEMS");
    // Stems go to a folder, so the request starts at the folder itself and carries no proposed
    // file name or pattern.
    EXPECT_EQ (requests[2].initialFileOrFolder, desktop);
    EXPECT_EQ (requests[2].pattern, "");
    EXPECT_NE (requests[2].flags & juce::FileBrowserComponent::canSelectDirectories, 0);
    EXPECT_EQ (requests[2].flags & juce::FileBrowserComponent::canSelectFiles, 0);

    // A press on the dim area closes the prompt without an answer; without its image the panel is 178 high.
    editor.sequencerPanel.showExportChoiceModal();
    // The panel begins at x 328, so this point lies on the dimmed surround.
    click (modal, { 20.0f, 20.0f });
    EXPECT_FALSE (modal.isVisible());
    EXPECT_EQ (requests.size(), 3u);
    modal.exportTitleDrawable.reset();
    modal.show ("EXPORT", "", { "CANCEL" }, {});
    // Without the title image the panel is 35 pixels higher, 178 instead of 143, and its top moves
    // up by 17, which keeps it centred in the window.
    EXPECT_EQ (modal.getPanelBounds(), juce::Rectangle<int> (328, 283, 470, 178));
    EXPECT_TRUE (modal.titleLabel.isVisible());
}

TEST_F (GuiSequencerExport, StemsAskBeforeReplacingAndAFailedMixIsReported)
{
    show (editor);
    editor.panelSwitcher.onChange (1);
    auto& panel = editor.sequencerPanel;

    // Nothing there yet: no question, two stems and the summary.
    answer = folder;
    // Calls the flow behind the button directly; the recorder answers with the folder, so the
    // stems are written before the next line runs.
    panel.exportAudioStemsFlow();
    EXPECT_FALSE (panel.exportModal.isVisible());
    EXPECT_TRUE (folder.getChildFile ("My Beat - Kick.wav").existsAsFile());
    EXPECT_TRUE (folder.getChildFile ("My Beat - Snare.wav").existsAsFile());
    ASSERT_EQ (alerts.size(), 1);
    EXPECT_TRUE (alerts[0].startsWith ("STEMS EXPORTED: Exported stems: Kick, Snare.")) << alerts[0];

    // The user's own kick sample: asked once, CANCEL leaves the folder as it was.
    folder.getChildFile ("My Beat - Kick.wav").replaceWithText ("my kick sample");
    // Kept from before the refused export, to show that CANCEL protects the whole set and not only
    // the file named in the question.
    const auto snare = bytesOf (folder.getChildFile ("My Beat - Snare.wav"));
    panel.exportAudioStemsFlow();
    ASSERT_TRUE (panel.exportModal.isVisible());
    EXPECT_EQ (panel.exportModal.titleLabel.getText(), "REPLACE STEMS?");
    EXPECT_TRUE (panel.exportModal.messageLabel.getText().contains ("MY BEAT - KICK.WAV"));
    pressButton (0);
    EXPECT_EQ (folder.getChildFile ("My Beat - Kick.wav").loadFileAsString(), "my kick sample");
    EXPECT_EQ (bytesOf (folder.getChildFile ("My Beat - Snare.wav")), snare);
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 2);
    EXPECT_EQ (alerts.size(), 1);

    panel.exportAudioStemsFlow();
    pressButton (1);
    // Compared for being different, since the content is now audio; the second alert is the
    // summary of this export.
    EXPECT_NE (folder.getChildFile ("My Beat - Kick.wav").loadFileAsString(), "my kick sample");
    EXPECT_EQ (alerts.size(), 2);

    // A mix that fails half-way: the alert names it and the earlier file is untouched.
    const auto mix = folder.getChildFile ("Mix.wav");
    mix.replaceWithText ("earlier mix");
    answer = mix;
    // The opener stays in the panel until it is replaced, so it has to be cleared again before an
    // export that should succeed.
    panel.exportStreamOpener = failingAfter (4096);
    panel.exportAudioSingleFileFlow();
    EXPECT_EQ (mix.loadFileAsString(), "earlier mix");
    ASSERT_EQ (alerts.size(), 3);
    EXPECT_TRUE (alerts[2].startsWith ("EXPORT FAILED: Could not write the audio file")) << alerts[2];

    // A cancelled chooser does nothing.
    panel.exportStreamOpener = nullptr;
    answer = juce::File();
    cancelChooser = true;
    panel.exportMidiFlow();
    EXPECT_EQ (alerts.size(), 3);
}

TEST_F (GuiSequencerExport, EveryFailedWriteKeepsTheEarlierFileAlertsOnceAndLeavesNoTemporaryFile)
{
    show (editor);
    editor.panelSwitcher.onChange (1);
    auto& panel = editor.sequencerPanel;

    enum class Kind { midi, mix, stems };
    const auto fileOf = [this] (Kind kind)
    {
        return folder.getChildFile (kind == Kind::midi ? "My Beat MIDI.mid" : kind == Kind::mix ? "My Beat Mix.wav" : "My Beat - Kick.wav");
    };
    // Runs one export of the given kind with the chooser answering for it. Stems get the folder as
    // their answer and the others get the file. If the earlier stem brings up the question it is
    // answered with REPLACE, so the failure strikes during the write and not at the prompt.
    const auto runExport = [&] (Kind kind)
    {
        if (kind == Kind::stems)
        {
            answer = folder;
            panel.exportAudioStemsFlow();
            if (panel.exportModal.isVisible())
                pressButton (1); // REPLACE
            return;
        }
        answer = fileOf (kind);
        if (kind == Kind::midi)
            panel.exportMidiFlow();
        else
            panel.exportAudioSingleFileFlow();
    };

    // The size of each complete file, from one export that goes through.
    std::map<Kind, size_t> sizeOf;
    // Measures the sizes, since the failure points below are set relative to a complete file.
    for (auto kind : { Kind::midi, Kind::mix, Kind::stems })
    {
        runExport (kind);
        sizeOf[kind] = (size_t) fileOf (kind).getSize();
        // With more than 60 bytes the early failure at byte 30 falls before the half-way one, so
        // the two remain different cases.
        ASSERT_GT (sizeOf[kind], 60u);
    }
    // A successful MIDI or mix export is silent, so the one alert is from the stems.
    ASSERT_EQ (alerts.size(), 1) << "only the stems summary";
    folder.deleteRecursively();

    struct Failure
    {
        const char* what;
        // For the flush case the result is the number of bytes lost at the end and not a position.
        std::function<size_t (size_t)> at; // the byte where it fails, from the complete size
        bool byStream;                      // a failing stream, else the process's file-size limit
        bool lostInFlush;
    };
    const Failure failures[] = {
        { "stream fails early", [] (size_t) { return (size_t) 30; }, true, false },
        { "stream fails half-way", [] (size_t size) { return size / 2; }, true, false },
        { "the final flush loses the last byte", [] (size_t) { return (size_t) 1; }, true, true },
        { "disk full early", [] (size_t) { return (size_t) 30; }, false, false },
        { "disk full half-way", [] (size_t size) { return size / 2; }, false, false },
        { "disk full one byte before the end", [] (size_t size) { return size - 1; }, false, false },
    };

    // 500 repeats of 12 characters are 6000, cut to 5000. The exact length is compared afterwards,
    // so a partly overwritten or shortened file is noticed.
    const juce::String earlier = juce::String::repeatedString ("my own take ", 500).substring (0, 5000);
    for (auto kind : { Kind::midi, Kind::mix, Kind::stems })
    {
        for (const auto& failure : failures)
        {
            SCOPED_TRACE (juce::String (kind == Kind::midi ? "MIDI: " : kind == Kind::mix ? "mix: " : "stems: ") + failure.what);
            folder.deleteRecursively();
            ASSERT_TRUE (folder.createDirectory().wasOk());
            const auto target = fileOf (kind);
            ASSERT_TRUE (target.replaceWithText (earlier));
            // The alerts of the previous case must go, because the check after the export expects
            // exactly one.
            alerts.clear();

            const auto at = failure.at (sizeOf[kind]);
            if (failure.byStream)
            {
                panel.exportStreamOpener = failure.lostInFlush ? losingTheLastBytes (at) : failingAfter (at);
                runExport (kind);
                panel.exportStreamOpener = nullptr;
            }
            else
            {
                // The limit holds for the process and not for one stream, so the object lives just
                // for the export. The earlier file is written before it and read back after its
                // scope has ended.
                const tamzo::test::FileSizeLimit fullDisk ((rlim_t) at);
                runExport (kind);
            }

            ASSERT_EQ (alerts.size(), 1) << alerts.joinIntoString ("\n");
            EXPECT_TRUE (alerts[0].startsWith ("EXPORT FAILED: Could not write the ")) << alerts[0];
            EXPECT_TRUE (alerts[0].endsWith ("Any earlier file was left as it was.")) << alerts[0];
            EXPECT_EQ (target.loadFileAsString(), earlier);
            // For stems this shows as well that the export stops at the first failure: the kick
            // fails and no snare file appears beside it.
            EXPECT_EQ (entriesIn (folder), juce::StringArray (target.getFileName())) << "no temporary file stays";
        }
    }
}

TEST_F (GuiSequencerExport, EachChooserStartsInAFolderThatExistsAndSavingWhatItProposesWritesTheFile)
{
    show (editor);
    editor.panelSwitcher.onChange (1);
    auto& panel = editor.sequencerPanel;

    // The chooser as the user meets it: the browser the dialog shows, and what its SAVE or OPEN
    // button would hand back without the user typing anything.
    juce::File shownFolder;
    bool acceptable = false;
    // Builds a real browser from the request and takes whatever it has selected, so a proposal
    // that JUCE would not accept as it stands fails here. The lambda refers to locals of this test
    // and must not be called once the body has returned.
    panel.launchChooser = [&] (const SequencerPanel::ChooserRequest& request, std::function<void (const juce::File&)> done)
    {
        requests.push_back (request);
        juce::FileBrowserComponent browser (request.flags, request.initialFileOrFolder, nullptr, nullptr);
        shownFolder = browser.getRoot();
        acceptable = browser.currentFileIsValid();
        done (browser.getSelectedFile (0));
    };

    const auto homeFolder = home.folder();
    const auto desktop = homeFolder.getChildFile ("Desktop");
    for (const bool withDesktop : { false, true })
    {
        SCOPED_TRACE (withDesktop ? "a home with a desktop folder" : "a fresh home without one");
        if (withDesktop)
        {
            ASSERT_TRUE (desktop.createDirectory().wasOk());
        }
        // The desktop folder is preferred once it exists; in the first pass there is none and the
        // home folder takes its place. The passes thus write to different folders, and the stems
        // do not meet files of the pass before, which would bring up the replace question.
        const auto start = withDesktop ? desktop : homeFolder;
        alerts.clear();

        panel.exportMidiFlow();
        EXPECT_EQ (shownFolder.getFullPathName(), start.getFullPathName());
        EXPECT_TRUE (acceptable);
        EXPECT_TRUE (bytesOf (start.getChildFile ("My Beat MIDI.mid")).toString().startsWith ("MThd"));

        panel.exportAudioSingleFileFlow();
        EXPECT_EQ (shownFolder.getFullPathName(), start.getFullPathName());
        EXPECT_TRUE (acceptable);
        // 352800 frames of two channels and three bytes are the sample data alone; the header
        // makes the file larger than that.
        EXPECT_GT (start.getChildFile ("My Beat Mix.wav").getSize(), 352800 * 6);

        panel.exportAudioStemsFlow();
        EXPECT_EQ (shownFolder.getFullPathName(), start.getFullPathName());
        EXPECT_TRUE (acceptable) << "OPEN takes the folder shown";
        EXPECT_TRUE (start.getChildFile ("My Beat - Kick.wav").existsAsFile());
        EXPECT_TRUE (start.getChildFile ("My Beat - Snare.wav").existsAsFile());

        ASSERT_EQ (alerts.size(), 1);
        EXPECT_TRUE (alerts[0].startsWith ("STEMS EXPORTED: ")) << alerts[0];
    }

    // The folder chosen is gone by the time the export writes: the user is told so.
    const auto gone = homeFolder.getChildFile ("gone");
    alerts.clear();
    panel.launchChooser = [&] (const SequencerPanel::ChooserRequest&, std::function<void (const juce::File&)> done)
    { done (gone.getChildFile ("x.mid")); };
    panel.exportMidiFlow();
    ASSERT_EQ (alerts.size(), 1);
    EXPECT_TRUE (alerts[0].startsWith ("EXPORT FAILED: Could not open MIDI destination file.")) << alerts[0];
    EXPECT_TRUE (alerts[0].contains ("is no longer there")) << alerts[0];
}

TEST_F (GuiSequencerExport, InAFreshHomeTheRealChoosersOpenInTheHomeFolderAndTheirButtonWritesTheFile)
{
    show (editor);
    editor.panelSwitcher.onChange (1);
    auto& panel = editor.sequencerPanel;
    // With the hook empty the panel opens its real JUCE dialog, which stays up until a button is
    // clicked, so the flows below have to be pumped.
    panel.launchChooser = nullptr;

    const auto openDialog = []() -> juce::FileChooserDialogBox*
    {
        auto& desktop = juce::Desktop::getInstance();
        // Counts down because the frontmost desktop component has the highest index.
        for (int i = desktop.getNumComponents(); --i >= 0;)
            if (auto* dialog = dynamic_cast<juce::FileChooserDialogBox*> (desktop.getComponent (i)))
                return dialog;
        return nullptr;
    };
    // Searches depth first and returns the first match or null. The type is written out as
    // std::function because the lambda calls itself through the captured reference, which auto
    // would not allow.
    const std::function<juce::Component* (juce::Component&, const std::function<bool (juce::Component&)>&)> findChild =
        [&findChild] (juce::Component& parent, const std::function<bool (juce::Component&)>& wanted) -> juce::Component*
    {
        for (auto* child : parent.getChildren())
        {
            if (wanted (*child))
                return child;
            if (auto* found = findChild (*child, wanted))
                return found;
        }
        return nullptr;
    };

    const struct
    {
        const char* what;
        std::function<void()> start;
        juce::String button;
        juce::StringArray written;
    } flows[] = {
        { "MIDI", [&] { panel.exportMidiFlow(); }, "Save", { "My Beat MIDI.mid" } },
        { "mix", [&] { panel.exportAudioSingleFileFlow(); }, "Save", { "My Beat Mix.wav" } },
        { "stems", [&] { panel.exportAudioStemsFlow(); }, "Open", { "My Beat - Kick.wav", "My Beat - Snare.wav" } },
    };
    for (const auto& flow : flows)
    {
        SCOPED_TRACE (flow.what);
        flow.start();
        // The dialog need not be there when start returns, so the message loop runs until it shows
        // up.
        pumpUntil ([&] { return openDialog() != nullptr; });
        auto* dialog = openDialog();
        ASSERT_NE (dialog, nullptr);

        // Both lookups may find nothing; dynamic_cast passes a null pointer through as null, and
        // the test for both comes below.
        auto* browser = dynamic_cast<juce::FileBrowserComponent*> (
            findChild (*dialog, [] (juce::Component& c) { return dynamic_cast<juce::FileBrowserComponent*> (&c) != nullptr; }));
        auto* button = dynamic_cast<juce::TextButton*> (findChild (*dialog, [&flow] (juce::Component& c)
        {
            auto* b = dynamic_cast<juce::TextButton*> (&c);
            return b != nullptr && b->getButtonText() == flow.button;
        }));
        const bool found = browser != nullptr && button != nullptr;
        // An EXPECT and not an ASSERT, so that the dialog is still closed below when a part of it
        // is not found.
        EXPECT_TRUE (found);
        if (found)
        {
            EXPECT_EQ (browser->getRoot().getFullPathName(), home.folder().getFullPathName());
            pump (50);
            EXPECT_TRUE (button->isEnabled()) << "what the chooser proposes can be taken as it is";
            click (*button, button->getLocalBounds().getCentre().toFloat());
        }
        pumpUntil ([&] { return openDialog() == nullptr; });
        // A dialog still open after a failed click would be found by the next flow as its own, so
        // it is dismissed here.
        if (auto* left = openDialog())
            left->exitModalState (0);
        pump (50);

        for (const auto& name : flow.written)
            EXPECT_TRUE (home.folder().getChildFile (name).existsAsFile()) << name;
    }
    // Three exports and one message: the stems summary. A failed MIDI or mix export would have
    // added an alert of its own.
    EXPECT_EQ (alerts.size(), 1) << alerts.joinIntoString ("\n");
}
