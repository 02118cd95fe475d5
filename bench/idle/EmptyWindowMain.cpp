// The floor of the idle window measurement: an application of the framework whose window has the
// editor's size and the standalone wrapper's title bar and holds nothing. What it costs when left
// alone is what any window of this framework costs on the same display, before anything of ours runs.
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
class EmptyWindowApplication : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "TAMZO floor"; }
    const juce::String getApplicationVersion() override { return "1"; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String&) override
    {
        window = std::make_unique<juce::DocumentWindow> (getApplicationName(), juce::Colours::black,
                                                         juce::DocumentWindow::allButtons);
        auto content = std::make_unique<juce::Component>();
        content->setSize (1126, 744);
        window->setContentOwned (content.release(), true);
        window->setVisible (true);
    }

    void shutdown() override { window = nullptr; }

private:
    std::unique_ptr<juce::DocumentWindow> window;
};
} // namespace

// Started by hand: the plug-in's build settings leave the framework's start macro empty.
int main (int argc, char* argv[])
{
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return new EmptyWindowApplication(); };
    return juce::JUCEApplicationBase::main (argc, (const char**) argv);
}
