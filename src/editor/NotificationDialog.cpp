/*
 * Turns the stored notification and its image into a modal-style panel and puts it in a fresh
 * SafeDialog frame each time. The caller sets the notification, the parent and the image, then
 * calls ShowDialog; with no image at hand it calls WaitForImage, and the store client's broadcast
 * later leads through actionListenerCallback to the same ShowDialog. The listener registration
 * lasts only for that wait and is dropped after the matching download, on closing and on
 * destruction.
 */
#include "editor/NotificationDialog.h"

#include "core/base/MessageConstants.h"
#include "core/base/UtilityFunctions.h"
#include "gui/SafeDialog.h"
#include "store/Catalog.h"

namespace
{
constexpr juce::uint32 BACKGROUND_COLOUR = 0xff282828;
constexpr int IMAGE_INSET = 5;
/** Space between the image and the description, and below the description's measured height. */
constexpr int DESCRIPTION_GAP = 10;
constexpr int DESCRIPTION_EXTRA_HEIGHT = 15;
// Equals DESCRIPTION_GAP plus DESCRIPTION_EXTRA_HEIGHT (10 + 15), so the content ends exactly
// where the description editor ends. Change the three together.
constexpr int CONTENT_EXTRA_HEIGHT = 25;
// IMAGE_INSET on both the left and the right of the image.
constexpr int CONTENT_EXTRA_WIDTH = 10;
} // namespace

NotificationDialog::NotificationDialog()
    : descriptionEditor (std::make_unique<juce::TextEditor> ("description"))
{
    // The editor serves as a plain text label: read-only, without caret, scrollbars or menu, and
    // with zero-alpha colours so that the background from paint shows through.
    auto& editor = *descriptionEditor;
    addAndMakeVisible (editor);
    editor.setMultiLine (true, true);
    editor.setReturnKeyStartsNewLine (false);
    editor.setReadOnly (true);
    editor.setScrollbarsShown (false);
    editor.setCaretVisible (false);
    editor.setPopupMenuEnabled (false);
    editor.setColour (juce::TextEditor::textColourId, juce::Colour (0xffffffff));
    editor.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x00495358));
    editor.setColour (juce::TextEditor::highlightColourId, juce::Colour (0x00000000));
    editor.setColour (juce::CaretComponent::caretColourId, juce::Colour (0x00000000));
    editor.setColour (juce::TextEditor::shadowColourId, juce::Colour (0x00000000));
    editor.setColour (juce::TextEditor::outlineColourId, juce::Colour (0x00000000));
    editor.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0x00000000));
    editor.setText ({});
    // These bounds and the size below only hold until ShowDialog lays everything out from the
    // image.
    editor.setBounds (8, 120, 440, 80);
    editor.setBorder ({ 0, 0, 0, 0 });
    setSize (600, 400);
}

NotificationDialog::~NotificationDialog()
{
    // The registration goes first, so that no broadcast can reach a dialog whose members are
    // already gone.
    StopListening();
    descriptionEditor.reset();
    image = {};
    imageComponent.reset();
    safeDialog.reset();
}

void NotificationDialog::StopListening()
{
    // The store client is never made again just to leave it.
    if (auto* internet = KXInternet::getWithoutCreating())
        internet->mResultBroadcaster.removeActionListener (this);
}

//==============================================================================
void NotificationDialog::ShowDialog()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (! image.isValid())
        return;
    const int width = image.getWidth();
    const int height = image.getHeight();

    // The dialog is reused, so each showing replaces the previous image component, which leaves
    // this parent as it is destroyed.
    imageComponent = std::make_unique<juce::ImageComponent> (juce::String());
    imageComponent->setSize (width, height);
    imageComponent->setImage (image);
    addAndMakeVisible (*imageComponent);
    imageComponent->setTopLeftPosition (IMAGE_INSET, IMAGE_INSET);
    imageComponent->setMouseCursor (juce::MouseCursor::PointingHandCursor);
    // Clicks on a child component do not reach its parent by themselves; this registration brings
    // them to mouseUp.
    imageComponent->addMouseListener (this, false);

    int contentHeight = height;
    if (notification.description.isNotEmpty())
    {
        descriptionEditor->setText (notification.description, true);
        descriptionEditor->setVisible (true);
        juce::AttributedString text (notification.description);
        text.setWordWrap (juce::AttributedString::byWord);
        juce::TextLayout layout;
        // The text is measured at the image's width. For a 400 by 300 image and 40 of text height,
        // the editor is 55 high at y 310 and the content is 410 by 365.
        layout.createLayoutWithBalancedLineLengths (text, (float) width);
        const int textHeight = (int) layout.getHeight();
        descriptionEditor->setSize (width, textHeight + DESCRIPTION_EXTRA_HEIGHT);
        descriptionEditor->setTopLeftPosition (IMAGE_INSET, height + DESCRIPTION_GAP);
        contentHeight = height + textHeight + CONTENT_EXTRA_HEIGHT;
    }
    else
    {
        descriptionEditor->setVisible (false);
    }
    setSize (width + CONTENT_EXTRA_WIDTH, contentHeight);

    safeDialog = std::make_unique<SafeDialog> (true, false, false);
    // Through this the frame's closing arrives in OnDialogClose.
    safeDialog->listener = this;
    // A large image keeps the dialog within the editor.
    safeDialog->scaleToFit = true;
    safeDialog->ShowCentered (parent.getComponent(), this, notification.title, DIALOG_ID);

    // Reached only once the dialog has been opened, so a notification whose image was not valid
    // stays unread.
    KXInternet::get()->MarkNotificationRead (notification.id);
}

void NotificationDialog::WaitForImage()
{
    KXInternet::get()->mResultBroadcaster.addActionListener (this);
}

void NotificationDialog::actionListenerCallback (const juce::String& message)
{
    if (! message.contains (CM_IMAGE_DOWNLOADED))
        return;
    // What remains after the prefix is the id: "downloaded_image_42" gives "42".
    const auto imageId = message.replace (CM_IMAGE_DOWNLOADED, {}).trim();
    if (imageId != notification.image_id)
        return; // another image arrived

    // The image is loaded into the member that ShowDialog reads. If loading fails, nothing is
    // shown and the waiting ends all the same.
    if (KXInternet::get()->mCatalog.GetImage (notification.image_id, image, false, false))
        ShowDialog();
    else
        juce::Logger::writeToLog ("Image downloaded - but problem loading it?");
    StopListening();
}

void NotificationDialog::mouseUp (const juce::MouseEvent& e)
{
    // The dialog receives its own mouse events here as well as the image's, so the component where
    // the event began decides.
    if (imageComponent != nullptr && e.originalComponent == imageComponent.get())
        OpenWebAddress (notification.link); // from the store: http and https only
}

void NotificationDialog::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (BACKGROUND_COLOUR));
}

bool NotificationDialog::OnDialogClose (juce::String)
{
    StopListening();
    return true;
}
