// The standalone application: the framework's standalone window around the processor, started by
// an application of our own so that the settings file is checked before the wrapper reads it.
#include "processor/StandaloneSettings.h"

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/utility/juce_CreatePluginFilter.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

namespace
{
class TamzoStandaloneApplication : public juce::JUCEApplication
{
public:
    TamzoStandaloneApplication() { properties.setStorageParameters (tamzo::standalone::settingsFileOptions()); }

    const juce::String getApplicationName() override { return JucePlugin_Name; }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
        const auto settingsFile = tamzo::standalone::settingsFileOptions().getDefaultFile();
        const auto preparation = tamzo::standalone::prepareSettingsFile (settingsFile);

        // A file that could not be moved aside is never read: this session keeps its settings in
        // memory only.
        juce::PropertySet* settings = nullptr;
        if (preparation.wasUnreadable && preparation.keptAs == juce::File())
            settings = &sessionOnlySettings;
        else
            settings = properties.getUserSettings();

        mainWindow = std::make_unique<juce::StandaloneFilterWindow> (
            getApplicationName(),
            juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
            settings, false);
        mainWindow->setVisible (true);

        if (preparation.wasUnreadable)
            tellAboutUnreadableSettings (settingsFile, preparation);
    }

    void shutdown() override
    {
        mainWindow = nullptr;
        properties.saveIfNeeded();
    }

    void systemRequestedQuit() override
    {
        if (mainWindow != nullptr)
            mainWindow->pluginHolder->savePluginState();

        // A modal dialog must close before the app can go; ask again once it has.
        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
        {
            juce::Timer::callAfterDelay (100, []
            {
                if (auto* app = juce::JUCEApplicationBase::getInstance())
                    app->systemRequestedQuit();
            });
            return;
        }

        quit();
    }

private:
    static void tellAboutUnreadableSettings (const juce::File& settingsFile,
                                             const tamzo::standalone::SettingsFilePreparation& preparation)
    {
        juce::String message;
        message << "TAMZO could not read its settings file (" << preparation.problem << "), so it started "
                << "with fresh audio settings and a new session.\n\n";

        if (preparation.keptAs != juce::File())
            message << "The old file was kept as:\n" << preparation.keptAs.getFullPathName();
        else
            message << "The old file could not be moved aside, so nothing from this session will be saved "
                    << "until it is removed:\n" << settingsFile.getFullPathName();

        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "TAMZO settings", message);
    }

    juce::ApplicationProperties properties;
    juce::PropertySet sessionOnlySettings;
    std::unique_ptr<juce::StandaloneFilterWindow> mainWindow;
};
} // namespace

// The framework's standalone wrapper starts the application this returns.
juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication() { return new TamzoStandaloneApplication(); }
