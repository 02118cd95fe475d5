#include "ui/sound/TextureBrowserOverlay.h"

#include "processor/PluginProcessor.h"

TextureBrowserOverlay::TextureBrowserOverlay (PLOVEKAudioProcessor& processorToUse) : processor (processorToUse)
{
    setVisible (false);
}

TextureBrowserOverlay::~TextureBrowserOverlay() = default;

void TextureBrowserOverlay::closeBrowser()
{
    if (! isVisible())
        return;
    processor.stopPresetBrowserPreview();
    setVisible (false);
}

void TextureBrowserOverlay::refreshRows()
{
    resized();
    repaint();
}
