#include "processor/PluginProcessor.h"

#include "processor/PreviewSchedule.h"
#include "processor/VoiceRendering.h"

#include <algorithm>
#include <cmath>

namespace tamzo::engine
{
void schedulePreviewHits (const Processor::PresetPreviewState& preview, std::int64_t blockStart, int numSamples,
                          std::vector<Processor::TriggerEvent>& events) noexcept
{
    using namespace tamzo::sequencer;

    const auto grid = makeBarGrid (preview.timeSignatureNumerator, preview.timeSignatureDenominator);
    const auto stepsPerBar = grid.stepsPerBar;
    const auto totalSteps = totalStepsFor (grid, preview.pattern.patternBars);
    // A step never lasts less than a sample, as the step-length rule has it.
    const auto z = std::max (preview.samplesPerStep, 1.0);
    if (! std::isfinite (z))
        return;
    const auto blockEnd = blockStart + numSamples;
    const auto lookBack = (std::int64_t) roundHalfEven (8.0 * z);

    bool anySolo = false;
    for (const auto& lane : preview.pattern.lanes)
        anySolo = anySolo || lane.solo;

    auto takesPart = [&] (int laneIndex)
    {
        const auto& lane = preview.pattern.lanes[(size_t) laneIndex];
        return (preview.laneFilter == -1 || preview.laneFilter == laneIndex) && ! lane.muted && (! anySolo || lane.solo);
    };

    auto addHit = [&] (int laneIndex, int step, const Processor::StepData& data, std::int64_t position)
    {
        if (position < blockStart || position >= blockEnd || events.size() >= events.capacity())
            return;
        events.push_back ({ laneIndex, step, data.velocity, data.pitch, (int) (position - blockStart) });
    };

    // Hits of lane step s, placed from the sample at which its preview step starts.
    auto addStepHits = [&] (int laneIndex, int s, int laneLength, std::int64_t stepStart)
    {
        const auto& lane = preview.pattern.lanes[(size_t) laneIndex];
        const auto& data = lane.steps[(size_t) s];
        const auto g = Processor::getEffectiveRollGlueLength (lane, s, stepsPerBar, laneLength);
        const auto h = rollHitsFor (data.rollDivision);
        const auto spacing = g * z / h;
        for (int j = 0; j < h; ++j)
            addHit (laneIndex, s, data, stepStart + roundHalfEven (j * spacing));
    };

    auto laneLengthOf = [&] (int laneIndex)
    {
        return std::clamp (preview.pattern.lanes[(size_t) laneIndex].activeLength, 1, totalSteps);
    };

    if (preview.oneShot)
    {
        if (blockStart >= lookBack)
            return;

        for (int laneIndex = 0; laneIndex < tamzo::numVoices; ++laneIndex)
            if (takesPart (laneIndex) && preview.pattern.lanes[(size_t) laneIndex].steps[0].active)
                addStepHits (laneIndex, 0, laneLengthOf (laneIndex), 0);
        return;
    }

    // Eight steps back: a roll or glued region spans at most eight steps, so a hit that belongs
    // to this block may come from a step that started several blocks ago.
    const auto firstStep = std::max<std::int64_t> (0, (std::int64_t) std::floor (((double) blockStart - 8.0 * z) / z));
    const auto lastStep = std::max<std::int64_t> (firstStep, (std::int64_t) std::floor ((double) (blockEnd + roundHalfEven (z)) / z));
    const auto loopSteps = std::max (1, preview.loopSteps);

    for (auto y = firstStep; y <= lastStep; ++y)
    {
        const auto stepStart = (std::int64_t) std::llrint ((double) y * z);
        if (preview.lengthSamples > 0 && stepStart >= preview.lengthSamples)
            continue;
        if (! (stepStart < blockEnd && stepStart + lookBack >= blockStart))
            continue;

        const auto k = (int) (y % loopSteps);
        for (int laneIndex = 0; laneIndex < tamzo::numVoices; ++laneIndex)
        {
            if (! takesPart (laneIndex))
                continue;

            const auto& lane = preview.pattern.lanes[(size_t) laneIndex];
            const auto len = laneLengthOf (laneIndex);
            const auto s = k % len;
            if (startsRegion (lane, s, stepsPerBar, len) && lane.steps[(size_t) s].active)
                addStepHits (laneIndex, s, len, stepStart);
        }
    }
}
} // namespace tamzo::engine

//==============================================================================
bool PLOVEKAudioProcessor::startPresetPreview (const PresetPreviewState& request, bool suspendsSequencer)
{
    if (! (std::isfinite (request.samplesPerStep) && request.samplesPerStep > 0.0))
        return false;

    {
        // The audio thread's copy of the request must never hold the last reference to a
        // buffer or a path it got from it.
        const juce::ScopedLock lock (retiredTextureSetsLock);
        keepTextureReferences (request.textures);
        keepTextureReferences (request.voiceStates);
        loadedTextureSamples.collect();
        textureReferenceKeeper.collect();
    }

    {
        // The position and the reset go with the request: a block that copies the new request
        // must also see it start from the beginning.
        const juce::ScopedLock lock (previewMutex);
        previewRequest = request;
        ++previewRequestGeneration;
        previewPosition.store (0);
        previewLengthSamples.store (request.lengthSamples);
        previewResetRequested.store (true);
    }

    previewSuspendsSequencer.store (suspendsSequencer);
    previewActive.store (true);
    return true;
}

void PLOVEKAudioProcessor::stopPresetBrowserPreview() noexcept
{
    previewActive.store (false);
    previewSuspendsSequencer.store (false);
    previewLengthSamples.store (0);

    {
        const juce::ScopedLock lock (previewMutex);
        previewRequest.valid = false;
    }

    releaseUnusedTextureReferences();
}

void PLOVEKAudioProcessor::renderPresetPreview (juce::AudioBuffer<float>& buffer)
{
    // Audio thread: only tries the request's lock, works from a copy that shares the request's
    // buffers and texts (kept alive on the publisher side), and writes into reserved storage.
    // It lowers the preview's flags only while it holds previewMutex and only for the request it
    // played: a start is written under that lock before its flags are raised, so a preview that
    // ends in this block can never cancel one that was requested meanwhile.
    const auto numSamples = buffer.getNumSamples();

    auto endPreviewLocked = [this]
    {
        previewRequest.valid = false;
        previewActive.store (false);
        previewSuspendsSequencer.store (false);
        previewLengthSamples.store (0);
    };

    previewTriggerEvents.clear();

    if (! previewMutex.tryEnter())
    {
        // The GUI is replacing or withdrawing the request: keep the sounding voices going and let
        // time pass, so that later hits stay in place; nothing new starts, and a preview whose
        // length has passed is ended by the next block that reads the request.
        const auto start = previewPosition.fetch_add (numSamples);
        const auto length = previewLengthSamples.load();
        if (length <= 0 || start < length)
            for (auto& voice : previewVoices)
                voice.render (buffer, 0, numSamples);
        return;
    }

    if (! previewRequest.valid)
    {
        endPreviewLocked();
        previewMutex.exit();
        return;
    }

    const PresetPreviewState preview = previewRequest;
    const auto generation = previewRequestGeneration;
    const auto startsNow = generation != previewGenerationPlaying;
    previewGenerationPlaying = generation;
    if (startsNow)
        previewPosition.store (0);
    const auto reset = previewResetRequested.exchange (false) || startsNow;
    const auto start = previewPosition.fetch_add (numSamples);
    const auto end = start + numSamples;

    if (preview.lengthSamples > 0 && start >= preview.lengthSamples)
    {
        endPreviewLocked();
        previewMutex.exit();
        return;
    }

    previewMutex.exit();

    if (reset)
        for (auto& voice : previewVoices)
            voice.reset();

    tamzo::engine::schedulePreviewHits (preview, start, numSamples, previewTriggerEvents);
    tamzo::engine::sortTriggerEvents (previewTriggerEvents);
    tamzo::engine::renderVoicesWithEvents (previewVoices, preview.voiceStates, preview.kitDynamics, preview.textures,
                                           previewTriggerEvents, buffer, numSamples);

    if (preview.lengthSamples > 0 && end >= preview.lengthSamples && previewMutex.tryEnter())
    {
        // A request that came while this block rendered stays; it starts with the next block.
        if (previewRequestGeneration == generation)
            endPreviewLocked();
        previewMutex.exit();
    }
}
