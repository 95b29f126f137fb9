/*
 * Pins the texts that stored files, the screen and message listeners depend on, and checks the
 * helpers that compare them. Messages are plain strings: some are matched whole, others by a
 * leading text with an identifier after it, so two equal texts, or one that begins another, would
 * confuse a listener. The last tests cover the number read from a skin type's text and the counter
 * that hands out component handles.
 */
#include "core/base/MessageConstants.h"
#include "gui/KXComponent.h"

#include <algorithm>

#include <gtest/gtest.h>

TEST (MessageConstants, NamesThatReachFilesAndScreensAreExact)
{
    // Folder and file names that stored presets rely on, and texts the user sees.
    const std::pair<juce::String, const char*> table[] = {
        { PD_USER_PRESET_FOLDER, "User Presets" },   { PD_MODULE_PRESET_FOLDER_NAME, "__Module_Presets__" },
        { STANDALONE_LAST_STATE_PRESET, "LastSession.preset" },
        { ALL_CATEGORY, "<All Presets>" },           { RECENT_CATEGORY, "<Recent>" },
        { FAVORITE_CATEGORY, "<Favorites>" },        { COLLECTION_ALL, "<All Collections>" },
    };
    for (auto& [constant, text] : table)
        EXPECT_EQ (constant, juce::String (text));

    // The position is the type's number, as SkinTypeFromText returns it: "image" is 1 and "audio"
    // 4, with the empty name at 0 for unknown text. Reordering breaks this as surely as renaming.
    const juce::StringArray skinTypes (skinTypeNames, (int) std::size (skinTypeNames));
    EXPECT_EQ (skinTypes, juce::StringArray ({ "", "image", "color", "data", "audio" }));

    // StringArray equality includes the order, so a column that moves fails here too.
    const juce::StringArray columns (CMTC_ColNames, (int) std::size (CMTC_ColNames));
    EXPECT_EQ (columns, juce::StringArray ({ "Name", "Type", "Value", "Preset", "Min", "Max", "Curve" }));
}

TEST (MessageConstants, NoListenerCanMistakeOneMessageForAnother)
{
    const juce::String messages[] = {
        PDB_UPDATE_EVERYTHING, PDB_UPDATE_RECENT, SHOWING_DROP_PRESETS, HIDING_DROP_PRESETS, TAB_PANEL_SHOWN,
        TAB_PANEL_HIDDEN, PLUGIN_INITIAL_RESIZE, CHANGING_LAYOUT, SDM_SHOWING_MODAL, SDM_CLOSING_MODAL,
        PREFS_CHANGED_MESSAGE, OPEN_GL_UNSUPPORTED_MESSAGE, CATALOG_READ_FROM_DISK, CATALOG_READY, CATALOG_RECEIVED,
        FULL_CATALOG_RECEIVED, FULL_USER_CATALOG_RECEIVED, USER_VIEW_RECEIVED, FULL_USER_VIEW_RECEIVED,
        CATALOG_AND_LIBRARY_RECEIVED, CATALOG_PLUGIN_DOWNLOADED, CATALOG_PLUGIN_UPDATED, CATALOG_INSTALLER_DOWNLOADED,
        CW_LOGGING_IN, CW_CHECKING_LOGIN, CW_RESULT_LOGGED_IN, CW_RESULT_LOGIN_FAILED, CW_RESULT_NO_INTERNET,
        CW_REFRESHING_FROM_SERVER, CW_GOT_USER_INFO, CW_RETRIEVING_USER_PRODUCTS, CW_USER_PRODUCTS_SUCCESS,
        CW_USER_PRODUCTS_FAIL, CW_RETRIEVING_USER_STORE_VIEW, CW_USER_STORE_VIEW_SUCCESS, CW_USER_STORE_VIEW_FAIL,
        CW_RETRIEVING_CATALOG, CW_CATALOG_SUCCESS, CW_CATALOG_FAIL, CW_DOWNLOADING_IMAGE, CW_DOWNLOADING_SOUND,
        CW_DOWNLOADING_PRODUCT, CW_ALL_PRODUCTS_DOWNLOADED, CW_DONE_DOING_SOMETHING, CM_NOTIFICATION_RECEIVED,
        CM_NO_NOTIFICATIONS_RECEIVED, CM_SAVED_PRESET,
    };
    // Messages that carry an identifier after their text.
    const juce::String withId[] = { CM_IMAGE_DOWNLOADED, CM_SOUND_DOWNLOADED, CM_PRODUCT_DOWNLOAD_STARTING,
                                    CM_PRODUCT_DOWNLOADED, CM_PRODUCT_DOWNLOAD_FAILED, CM_PREPARING_MODULES };

    juce::StringArray all (messages, (int) std::size (messages));
    all.addArray (juce::StringArray (withId, (int) std::size (withId)));
    for (const auto& text : all)
    {
        SCOPED_TRACE (text);
        EXPECT_FALSE (text.isEmpty());
        // The list contains the text itself, so a count of 1 means no other message has it.
        EXPECT_EQ (std::count (all.begin(), all.end(), text), 1) << "two messages share one text";
        for (const auto& prefix : withId)
        {
            // A prefix rightly matches its own message, so it is tried only against the others.
            if (text != prefix)
            {
                // The identifier gives the text the form a listener receives. A prefix
                // "downloaded_", for example, would also claim "downloaded_image_ 7426" and fail
                // here.
                EXPECT_FALSE (IsMessageWithId (text + " 7426", prefix)) << "read as " << prefix;
            }
        }
    }
}

TEST (MessageConstants, MatchingByEqualityAndById)
{
    EXPECT_TRUE (IsMessage ("logged_in", CW_RESULT_LOGGED_IN));
    // Begins with the whole message and is still refused: IsMessage compares complete texts, not
    // beginnings.
    EXPECT_FALSE (IsMessage ("logged_in_extra", CW_RESULT_LOGGED_IN));
    EXPECT_FALSE (IsMessage ("Closing_Modal_Dialog", SDM_CLOSING_MODAL));
    EXPECT_FALSE (IsMessage ("Showing Modal Dialog", SDM_SHOWING_MODAL));

    // The prefix alone counts as a match and yields an empty identifier, so a caller must be ready
    // for one.
    EXPECT_TRUE (IsMessageWithId ("downloaded_image_", CM_IMAGE_DOWNLOADED));
    EXPECT_EQ (MessageId ("downloaded_image_", CM_IMAGE_DOWNLOADED), "");
    EXPECT_TRUE (IsMessageWithId ("downloaded_file_ 7426 ", CM_PRODUCT_DOWNLOADED));
    // Spaces on both sides of the identifier are trimmed away.
    EXPECT_EQ (MessageId ("downloaded_file_ 7426 ", CM_PRODUCT_DOWNLOADED), "7426");
    EXPECT_FALSE (IsMessageWithId ("downloaded_file7426", CM_PRODUCT_DOWNLOADED));
}

TEST (MessageConstants, SkinTypeFromText)
{
    // A name gives its place in skinTypeNames, and digits are taken as the number itself: "3" and
    // "data" both give 3. Numbers outside 0 to 4, unknown words and a different case ("Audio") all
    // give 0.
    const std::pair<const char*, int> table[] = {
        { "image", 1 }, { "color", 2 }, { "data", 3 }, { "audio", 4 }, { "3", 3 }, { "0", 0 },
        { "7", 0 },     { "-1", 0 },    { "sound", 0 }, { "", 0 },    { "Audio", 0 },
    };
    for (auto& [text, expected] : table)
    {
        SCOPED_TRACE (text);
        EXPECT_EQ (SkinTypeFromText (text), expected);
    }
}

TEST (MessageConstants, HandlesComeFromTheCounterAboveItsStart)
{
    // Declarators in one statement are constructed from left to right, so `second` takes the
    // handle right after `first`.
    KXComponent first (nullptr, nullptr), second (nullptr, nullptr);
    // Only a lower bound, because components made earlier in the process may have moved the
    // counter on.
    EXPECT_GE (first.id, 100);
    EXPECT_EQ (second.id, first.id + 1);

    // An explicit handle moves the counter past it, never back.
    first.SetID (first.id + 50, false, false);
    // If `first` began at 100, it is now 150 and this one gets 151. Setting `second` back to 100
    // leaves the counter alone, so `fourth` gets 152.
    KXComponent third (nullptr, nullptr);
    EXPECT_EQ (third.id, first.id + 1);
    second.SetID (100, false, false);
    KXComponent fourth (nullptr, nullptr);
    EXPECT_EQ (fourth.id, third.id + 1);
}
