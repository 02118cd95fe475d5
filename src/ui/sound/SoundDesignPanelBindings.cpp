#include "ui/sound/SoundDesignPanel.h"

#include "processor/PluginProcessor.h"

void SoundDesignPanel::bindControlCallbacks()
{
}

void SoundDesignPanel::updateWaveformPreviewFromVoiceState()
{
}
