#pragma once

#include "core/base/SafeDialogListener.h"
#include "online/KXInternet.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class SafeDialog;

/** Shows one unread store notification inside the editor: its image on top, its description below, its title as the
    dialog's title. Clicking the image opens the notification's link. Showing marks the notification read, so each is
    shown once. The GUI manager owns one and reuses it for every notification; when the image is not cached yet the
    dialog waits for its download and then shows itself. Message thread only. */
class NotificationDialog : public juce::Component,
                           public SafeDialogListener,
                           private juce::TextEditor::Listener,
                           private juce::ActionListener
{
public:
    static constexpr const char* DIALOG_ID = "notificationDlg";

    NotificationDialog();
    /** Stops listening to the store client when it still exists. */
    ~NotificationDialog() override;

    /** The notification to show next and the component to centre on; set before each showing. */
    void SetNotification (const KXInternet::TNotification& note) { notification = note; }
    void SetParent (juce::Component* newParent) { parent = newParent; }

    /** The image to show; the caller loads it through `Catalog::GetImage`. */
    juce::Image& GetImage() { return image; }
    const KXInternet::TNotification& GetNotification() const { return notification; }

    /** Lays the dialog out for its notification and image, opens it over the parent and marks the notification read.
        Nothing happens while the image is not valid. */
    void ShowDialog();

    /** Listens to the store client until the notification's image has been downloaded, then shows itself. */
    void WaitForImage();

    /** The frame of the current showing, null before the first. */
    SafeDialog* GetFrame() const { return safeDialog.get(); }
    juce::ImageComponent* GetImageComponent() const { return imageComponent.get(); }
    juce::TextEditor& GetDescriptionEditor() { return *descriptionEditor; }

    //==============================================================================
    /** Opens the link when the press began on the image. */
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override {}
    /** Stops listening to the store client; the dialog may always close. */
    bool OnDialogClose (juce::String dialogId) override;
    /** While waiting: "downloaded_image_" with the notification's image id loads the image and shows the dialog. */
    void actionListenerCallback (const juce::String& message) override;

private:
    void StopListening();

    KXInternet::TNotification notification;
    std::unique_ptr<SafeDialog> safeDialog;
    std::unique_ptr<juce::ImageComponent> imageComponent;
    juce::Image image;
    juce::Component::SafePointer<juce::Component> parent;
    std::unique_ptr<juce::TextEditor> descriptionEditor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NotificationDialog)
};
