#include "core/MessageConstants.h"

#include <gtest/gtest.h>

TEST (MessageConstants, TextsAreExact)
{
    const std::pair<juce::String, const char*> table[] = {
        { PDB_UPDATE_EVERYTHING, "pdb_update_everything" },   { PDB_UPDATE_RECENT, "pdb_update_recent" },
        { SHOWING_DROP_PRESETS, "preset-drop-showing" },      { HIDING_DROP_PRESETS, "preset-drop-hiding" },
        { PD_USER_PRESET_FOLDER, "User Presets" },            { PD_MODULE_PRESET_FOLDER_NAME, "__Module_Presets__" },
        { ALL_CATEGORY, "<All Presets>" },                    { RECENT_CATEGORY, "<Recent>" },
        { FAVORITE_CATEGORY, "<Favorites>" },                 { COLLECTION_ALL, "<All Collections>" },
        { STANDALONE_LAST_STATE_PRESET, "LastSession.preset" },
        { TAB_PANEL_SHOWN, "TAB_PANEL_SHOWN" },               { TAB_PANEL_HIDDEN, "TAB_PANEL_HIDDEN" },
        { PLUGIN_INITIAL_RESIZE, "Plugin_Initial_Resize" },   { CHANGING_LAYOUT, "changing_layout" },
        { SDM_SHOWING_MODAL, "Showing_Modal_Dialog" },        { SDM_CLOSING_MODAL, "Closing Modal Dialog" },
        { PREFS_CHANGED_MESSAGE, "Prefs_Changed" },
        { CATALOG_READ_FROM_DISK, "catalog_read_from_disk" }, { CATALOG_READY, "catalog_ready" },
        { CATALOG_RECEIVED, "catalog_received" },             { FULL_CATALOG_RECEIVED, "full_catalog_received" },
        { FULL_USER_CATALOG_RECEIVED, "full_user_catalog_received" },
        { USER_VIEW_RECEIVED, "user_view_received" },         { FULL_USER_VIEW_RECEIVED, "full_user_view_received" },
        { CATALOG_AND_LIBRARY_RECEIVED, "catalog_and_library_received" },
        { CATALOG_PLUGIN_DOWNLOADED, "plugin_downloaded" },   { CATALOG_PLUGIN_UPDATED, "plugin_updated" },
        { CATALOG_INSTALLER_DOWNLOADED, "installer_downloaded" },
        { CW_LOGGING_IN, "logging_in" },                      { CW_CHECKING_LOGIN, "verifying_login" },
        { CW_RESULT_LOGGED_IN, "logged_in" },                 { CW_RESULT_LOGIN_FAILED, "login_failed" },
        { CW_RESULT_NO_INTERNET, "no_internet" },             { CW_REFRESHING_FROM_SERVER, "refreshing_from_server" },
        { CW_GOT_USER_INFO, "got_user_info" },                { CW_RETRIEVING_USER_PRODUCTS, "user_getProducts" },
        { CW_USER_PRODUCTS_SUCCESS, "user_getProducts_success" },
        { CW_USER_PRODUCTS_FAIL, "user_getProducts_fail" },   { CW_RETRIEVING_USER_STORE_VIEW, "userStoreView_getInfo" },
        { CW_USER_STORE_VIEW_SUCCESS, "user_getStoreView_success" },
        { CW_USER_STORE_VIEW_FAIL, "user_getStoreView_fail" },
        { CW_RETRIEVING_CATALOG, "catalog_getInfo" },         { CW_CATALOG_SUCCESS, "catalog_getInfo_success" },
        { CW_CATALOG_FAIL, "catalog_getInfo_fail" },          { CW_DOWNLOADING_IMAGE, "downloading_image" },
        { CW_DOWNLOADING_SOUND, "downloading_sound" },        { CW_DOWNLOADING_PRODUCT, "downloading_item" },
        { CW_ALL_PRODUCTS_DOWNLOADED, "all_product_downloads_done" },
        { CW_DONE_DOING_SOMETHING, "done" },                  { CM_IMAGE_DOWNLOADED, "downloaded_image_" },
        { CM_SOUND_DOWNLOADED, "downloaded_sound_" },         { CM_PRODUCT_DOWNLOAD_STARTING, "download_started_file_" },
        { CM_PRODUCT_DOWNLOADED, "downloaded_file_" },        { CM_PRODUCT_DOWNLOAD_FAILED, "download_failed_file_" },
        { CM_PREPARING_MODULES, "preparing_Modules_" },       { CM_NOTIFICATION_RECEIVED, "notifications_received" },
        { CM_NO_NOTIFICATIONS_RECEIVED, "no_notifications_received" },
        { CM_SAVED_PRESET, "saved_preset" },
    };

    for (auto& [constant, text] : table)
        EXPECT_EQ (constant, juce::String (text));

    const juce::StringArray skinTypes (skinTypeNames, (int) std::size (skinTypeNames));
    EXPECT_EQ (skinTypes, juce::StringArray ({ "", "image", "color", "data", "audio" }));

    const juce::StringArray columns (CMTC_ColNames, (int) std::size (CMTC_ColNames));
    EXPECT_EQ (columns, juce::StringArray ({ "Name", "Type", "Value", "Preset", "Min", "Max", "Curve" }));
}

TEST (MessageConstants, MatchingByEqualityAndById)
{
    EXPECT_TRUE (IsMessage ("logged_in", CW_RESULT_LOGGED_IN));
    EXPECT_FALSE (IsMessage ("logged_in_extra", CW_RESULT_LOGGED_IN));
    EXPECT_FALSE (IsMessage ("Closing_Modal_Dialog", SDM_CLOSING_MODAL));
    EXPECT_FALSE (IsMessage ("Showing Modal Dialog", SDM_SHOWING_MODAL));

    EXPECT_TRUE (IsMessageWithId ("downloaded_image_", CM_IMAGE_DOWNLOADED));
    EXPECT_EQ (MessageId ("downloaded_image_", CM_IMAGE_DOWNLOADED), "");
    EXPECT_TRUE (IsMessageWithId ("downloaded_file_ 7426 ", CM_PRODUCT_DOWNLOADED));
    EXPECT_EQ (MessageId ("downloaded_file_ 7426 ", CM_PRODUCT_DOWNLOADED), "7426");
    EXPECT_FALSE (IsMessageWithId ("downloaded_file7426", CM_PRODUCT_DOWNLOADED));
}

TEST (MessageConstants, SkinTypeFromText)
{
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

TEST (MessageConstants, HandleCounterStartsAt100)
{
    // No component exists in this test program before this point.
    EXPECT_GE (idGenerator.load(), 100);
}
