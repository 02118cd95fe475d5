#pragma once

#include <algorithm>
#include <array>

namespace RhythmEngine
{
struct TimeSignature
{
    int numerator = 4;
    int denominator = 4;
};
} // namespace RhythmEngine

namespace tamzo::sequencer
{
// The one rule for how many steps a bar of a time signature has.
struct BarGrid
{
    int numerator = 4;      // clamped to 2..12
    int denominator = 4;    // 2, 4 or 8
    bool compound = false;  // 6/8, 9/8, 12/8
    int stepsPerBar = 16;   // at most 28
};

inline BarGrid makeBarGrid (int numerator, int denominator) noexcept
{
    BarGrid g;
    g.numerator = std::clamp (numerator, 2, 12);
    g.denominator = (denominator == 2 || denominator == 4 || denominator == 8) ? denominator : 4;
    g.compound = g.denominator == 8 && g.numerator >= 4 && g.numerator % 3 == 0;
    g.stepsPerBar = std::min (g.compound ? 2 * g.numerator : 4 * g.numerator, 28);
    return g;
}

inline int totalStepsFor (const BarGrid& g, int patternBars) noexcept
{
    return patternBars >= 2 ? g.stepsPerBar * 2 : g.stepsPerBar;
}

inline double quartersPerStepFor (const BarGrid& g) noexcept
{
    return (4.0 / g.denominator) * g.numerator / g.stepsPerBar;
}

inline double samplesPerStepFor (const BarGrid& g, double bpm, double sampleRate) noexcept
{
    return std::max (1.0, (60.0 / std::max (bpm, 1.0)) * (4.0 / g.denominator) * g.numerator / g.stepsPerBar * sampleRate);
}

// A lane plays at least one step and never more than the whole pattern.
inline int laneLengthFor (int activeLength, int totalSteps) noexcept
{
    return std::clamp (activeLength, 1, std::max (totalSteps, 1));
}
} // namespace tamzo::sequencer

namespace tamzo
{
struct LanePattern;
struct Pattern;
} // namespace tamzo

namespace tamzo::sequencer
{
// Swing depth of each lane, by voice.
constexpr float laneSwingWeights[] = { 0.58f, 0.68f, 1.0f, 0.92f, 0.96f, 0.80f, 0.84f, 0.88f, 0.60f };

// Hits of a roll division: 2, 3, 4, 6, 8 and 16 roll, anything else is a single hit.
int rollHitsFor (int rollDivision) noexcept;

// True when lane step s starts its own region (it is not glued into an earlier step's roll).
bool startsRegion (const LanePattern& lane, int s, int stepsPerBar, int laneLength) noexcept;

// Sample positions computed from fractional times round to nearest, ties to even.
int roundHalfEven (double value) noexcept;

// Where the global step count wraps so that lanes of different lengths line up again:
// the least common multiple of the pattern's steps and every lane's length, at most 240.
constexpr int maxGlobalWrap = 240;
int globalWrapFor (const Pattern& pattern, int totalSteps) noexcept;

// Swing of one block (or one offline render) for a grid, a step length and the swing amount.
struct SwingTiming
{
    int period = 2;             // every period-th step, counted from 1, is swung
    double shiftSamples = 0.0;  // the largest shift, in samples
    double depth = -0.5;        // swing amount moved around 0 (0 = straight)
    double rollSwing = 0.0;     // delay of odd roll hits with swing timing, as a part of the hit spacing
};

SwingTiming makeSwingTiming (const BarGrid& grid, double samplesPerStep, float swing) noexcept;

// Shift in samples of a lane's step that sits at position step of the swing grid (0 when unswung).
double swingShiftFor (const SwingTiming& timing, int lane, int step) noexcept;

// Time of roll hit j from the start of its step, in samples.
double rollHitTime (int hit, double spacing, bool swungTiming, double rollSwing) noexcept;

// The lane step that global step k plays on a lane wrapped at laneLength, or -1 when it plays
// nothing there (the step is inactive or glued into an earlier step's region). Mute and solo are
// the caller's.
int laneStepPlayedAt (const LanePattern& lane, int k, int stepsPerBar, int laneLength) noexcept;

// The hits of lane step s played by global step k whose grid time is gridTime samples: swing
// moves the step, a roll spreads its hits over its region. Offsets are in the same samples as
// gridTime; the first hit is the shifted step start.
constexpr int maxRollHits = 16;
struct StepHits
{
    int count = 0;
    std::array<int, maxRollHits> offsets {};
};

StepHits stepHitsAt (const LanePattern& lane, int laneIndex, int s, int k, int stepsPerBar, int laneLength,
                     double samplesPerStep, const SwingTiming& swing, double gridTime) noexcept;
} // namespace tamzo::sequencer
