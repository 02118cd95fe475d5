#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace tamzo::standalone
{
// How the application's main window comes on screen.
//
// It asks for no activation as it shows. The framework's windows do (a top-level window brings
// itself to the front and grabs the focus when it becomes visible): where no window manager runs
// that sets the display's focus directly, and under one it asks as a pager would, which gets past a
// desktop's focus-stealing prevention. Either takes the keyboard from the program the user is typing
// into. The desktop decides instead.
//
// It keeps the place and size it was shown with until it has painted once. Under a window manager
// the framework's requests for a place and size reach the display late, through the manager, while
// the framework reads the window's place and size off the display each time it hears of an earlier
// change: on a busy machine it can read the window as it was created (128 x 128 at the corner)
// before the manager has applied anything. At its first paint the framework sends what it read back
// to the display as a request of its own, the last one, and the window stays like that. A read that
// differs before the first paint is the display catching up, and the window asks again for what it
// was shown with; after that, what the display says holds.
template <typename WindowBase>
class ShowingWindow : public WindowBase
{
public:
    using WindowBase::WindowBase;

    void visibilityChanged() override
    {
        if (! this->isShowing())
        {
            WindowBase::visibilityChanged();
            return;
        }
        shownBounds = this->getBounds();
        if (auto* peer = this->getPeer())
            peer->setConstrainer (this->getConstrainer());
    }

    void moved() override
    {
        if (! holdShownBounds())
            WindowBase::moved();
    }

    void resized() override
    {
        if (! holdShownBounds())
            WindowBase::resized();
    }

    void paint (juce::Graphics& g) override
    {
        shownBounds.reset();
        WindowBase::paint (g);
    }

    bool isHoldingShownBounds() const { return shownBounds.has_value(); }

private:
    bool holdShownBounds()
    {
        if (! shownBounds.has_value() || this->getBounds() == *shownBounds)
            return false;
        this->setBounds (*shownBounds);
        return true;
    }

    std::optional<juce::Rectangle<int>> shownBounds;
};
} // namespace tamzo::standalone
