#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace tamzo::ui
{
// What a save-as asks of its dialog: the title, the proposed file, the wildcard and the
// juce::FileBrowserComponent flags.
struct SaveDialogRequest
{
    juce::String title;
    juce::File startFile;
    juce::String wildcard;
    int flags = 0;
};

// One open save dialog. Destroying it closes the dialog without an answer.
class SaveDialog
{
public:
    virtual ~SaveDialog() = default;
};

// Opens a dialog for the request; `onResult` later receives the chosen file, or an empty one when the
// user cancelled, unless the returned dialog was destroyed first. Tests answer in place of the dialog.
using SaveDialogLauncher = std::function<std::unique_ptr<SaveDialog> (const SaveDialogRequest&,
                                                                      std::function<void (const juce::File&)> onResult)>;

// The platform's save dialog through juce::FileChooser.
std::unique_ptr<SaveDialog> launchNativeSaveDialog (const SaveDialogRequest& request,
                                                    std::function<void (const juce::File&)> onResult);
} // namespace tamzo::ui

namespace tamzo::presets
{
// The file-name stem a save dialog proposes for an item name: trimmed, the nine characters file
// systems refuse turned into "-", line breaks and tabs into spaces, "Untitled" when nothing is left.
// Case, dots and inner runs of spaces stay.
juce::String visibleSaveDialogStem (juce::String name);
} // namespace tamzo::presets
