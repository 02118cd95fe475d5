/*
 * Opens the platform's save dialog behind the SaveDialog interface and turns item names into
 * proposed file names. The returned object owns the chooser, so the caller must keep it until the
 * answer has come.
 */
#include "ui/editor/SaveDialog.h"

namespace tamzo::ui
{
namespace
{
class NativeSaveDialog : public SaveDialog
{
public:
    NativeSaveDialog (const SaveDialogRequest& request, std::function<void (const juce::File&)> onResult)
        : chooser (request.title, request.startFile, request.wildcard)
    {
        // The answer may destroy this dialog; the chooser reads nothing of itself after its callback.
        chooser.launchAsync (request.flags, [onResult = std::move (onResult)] (const juce::FileChooser& done)
                             {
                                 // Taken by value first, because onResult may destroy the dialog
                                 // and `done` with it.
                                 const auto result = done.getResult();
                                 onResult (result);
                             });
    }

private:
    // A member because launchAsync returns at once and the chooser must outlive the open dialog.
    juce::FileChooser chooser;
};
} // namespace

std::unique_ptr<SaveDialog> launchNativeSaveDialog (const SaveDialogRequest& request,
                                                    std::function<void (const juce::File&)> onResult)
{
    return std::make_unique<NativeSaveDialog> (request, std::move (onResult));
}
} // namespace tamzo::ui

namespace tamzo::presets
{
juce::String visibleSaveDialogStem (juce::String name)
{
    static const juce::String invalidFileNameCharacters ("\\/:*?\"<>|");

    auto s = name.trim();
    if (s.isEmpty())
        s = "Untitled";
    for (const auto c : invalidFileNameCharacters)
        s = s.replaceCharacter (c, '-');
    for (const auto c : { '\r', '\n', '\t' })
        s = s.replaceCharacter (c, ' ');
    s = s.trim();
    return s.isEmpty() ? juce::String ("Untitled") : s;
}
} // namespace tamzo::presets
