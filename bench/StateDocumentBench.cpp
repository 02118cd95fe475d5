#include "processor/PluginProcessor.h"
#include "state/StateXml.h"

#include <benchmark/benchmark.h>

// Restoring a host blob whose document is padded out to a given size with what a document may
// hold in any number: text between elements, or entity references inside an attribute. The time
// per byte must not grow with the size (bytes per second stays flat across the arguments).
namespace
{
juce::String repeatedUpTo (int bytes, const char* head, const char* piece, const char* tail)
{
    juce::MemoryOutputStream out;
    out << head;
    while ((int) out.getDataSize() < bytes)
        out << piece;
    out << tail;
    return out.toString();
}

juce::String textNodeFlood (int bytes) { return repeatedUpTo (bytes, "<PLOVEKState presetName=\"flood\">", "t<Unknown/>", "</PLOVEKState>"); }
juce::String entityFlood (int bytes) { return repeatedUpTo (bytes, "<PLOVEKState presetCategory=\"", "&amp;", "\"/>"); }

void restoreDocument (benchmark::State& state, juce::String (*makeDocument) (int))
{
    const auto document = makeDocument ((int) state.range (0) * 1024);
    juce::MemoryBlock blob;
    blob.append ("VC2!", 4);
    const auto length = (juce::uint32) document.getNumBytesAsUTF8();
    for (int i = 0; i < 4; ++i)
    {
        const auto byte = (char) ((length >> (8 * i)) & 0xff);
        blob.append (&byte, 1);
    }
    blob.append (document.toRawUTF8(), length);
    blob.append ("", 1);

    auto processor = std::make_unique<PLOVEKAudioProcessor>();
    for (auto _ : state)
        processor->setStateInformation (blob.getData(), (int) blob.getSize());

    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) blob.getSize());
}

void TextNodeFloodRestore (benchmark::State& state) { restoreDocument (state, textNodeFlood); }
void EntityFloodRestore (benchmark::State& state) { restoreDocument (state, entityFlood); }
} // namespace

BENCHMARK (TextNodeFloodRestore)->Arg (16)->Arg (64)->Arg (256)->Arg (1024)->Arg (4096)->Unit (benchmark::kMillisecond);
BENCHMARK (EntityFloodRestore)->Arg (16)->Arg (64)->Arg (256)->Arg (1024)->Arg (4096)->Unit (benchmark::kMillisecond);

// Reading a patch of the size the app writes for what a library listing takes from it (its
// outline), against reading it whole into a tree, and against the check alone that every read
// makes first. Each reports bytes per second; the ratio between them is what counts.
namespace
{
const juce::String& savedPatchText()
{
    static const juce::String text = []
    {
        auto processor = std::make_unique<PLOVEKAudioProcessor>();
        return processor->captureCurrentStateSnapshot().toXmlString();
    }();
    return text;
}

template <typename Read>
void readPatch (benchmark::State& state, Read read)
{
    const auto& text = savedPatchText();
    for (auto _ : state)
        benchmark::DoNotOptimize (read (text));
    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) text.getNumBytesAsUTF8());
}

void PatchReadWhole (benchmark::State& state) { readPatch (state, tamzo::state::parseStateTree); }
void PatchReadOutline (benchmark::State& state) { readPatch (state, tamzo::state::parseStateOutline); }
void PatchCheckOnly (benchmark::State& state) { readPatch (state, tamzo::state::isAcceptableStateDocument); }
} // namespace

BENCHMARK (PatchReadWhole)->Unit (benchmark::kMicrosecond);
BENCHMARK (PatchReadOutline)->Unit (benchmark::kMicrosecond);
BENCHMARK (PatchCheckOnly)->Unit (benchmark::kMicrosecond);
