/*
 * Keeps the component hidden and out of mouse and focus handling, and accepts a new active
 * category when its normalised name is listed.
 */
#include "ui/browser/CustomPresetMenuComponent.h"

CustomPresetMenuComponent::CustomPresetMenuComponent()
{
    setVisible (false);
    setInterceptsMouseClicks (false, false);
    setWantsKeyboardFocus (false);
}

void CustomPresetMenuComponent::setActiveCategory (juce::String category)
{
    category = category.toUpperCase().trim();
    if (categoryNames.contains (category))
        activeCategory = category;
}
