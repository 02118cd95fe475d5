#include "factory/FactoryPreset.h"
#include "library/TamzoPresetManager.h"

namespace tamzo
{
int laneNameToIndex (const juce::String& drumName)
{
    juce::String key;
    for (auto c : drumName.toUpperCase())
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
            key << juce::String::charToString (c);

    static const std::pair<const char*, int> names[] = {
        { "KICK", 0 }, { "SNARE", 1 }, { "HH", 2 }, { "HHOPEN", 3 }, { "CLAP", 4 },
        { "TOM1", 5 }, { "TOM2", 6 }, { "TOM3", 7 }, { "CRASH", 8 }, { "CYMBAL", 8 },
    };

    for (const auto& [name, lane] : names)
        if (key == name)
            return lane;

    return -1;
}
} // namespace tamzo

void TamzoPresetManager::initialiseFactoryPresets()
{
    factoryPresets.clear();

    FactoryPreset init;
    init.name = "INIT";
    init.category = "FACTORY";
    init.presetId = "factory-init";
    init.state = factoryBaseState.createCopy();
    init.isInit = true;
    factoryPresets.push_back (std::move (init));

    initPresetIndex = (int) factoryPresets.size() - 1;
}
