#pragma once

#include "state/StateTypes.h"
#include "ui/kit/StylisedWaveformPreview.h"

namespace tamzo::sound
{
// The picture's description of a drum, derived from its settings by fixed weights on top of a base
// character per kind of drum. `voice` is the panel's selected voice as stored: an index outside
// 0..8 takes a neutral character and is hashed as it is. The signature changes only when a field
// moves by at least half a thousandth, so the receiver can skip rebuilding an unchanged picture.
StylisedWaveformPreview::Model makeWaveformModel (int voice, const tamzo::DrumVoiceState& state);
} // namespace tamzo::sound
