#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

// Texts that parts of the system exchange through action broadcasters, and a few shared names. A sender and a
// listener never spell a text themselves. Constants whose text ends in "_" carry an id appended by the sender.

// Preset database and browser
static const juce::String PDB_UPDATE_EVERYTHING ("pdb_update_everything");
static const juce::String PDB_UPDATE_RECENT ("pdb_update_recent");
static const juce::String SHOWING_DROP_PRESETS ("preset-drop-showing");
static const juce::String HIDING_DROP_PRESETS ("preset-drop-hiding");
static const juce::String PD_USER_PRESET_FOLDER ("User Presets");
static const juce::String PD_MODULE_PRESET_FOLDER_NAME ("__Module_Presets__");
static const juce::String ALL_CATEGORY ("<All Presets>");
static const juce::String RECENT_CATEGORY ("<Recent>");
static const juce::String FAVORITE_CATEGORY ("<Favorites>");
static const juce::String COLLECTION_ALL ("<All Collections>");
static const juce::String STANDALONE_LAST_STATE_PRESET ("LastSession.preset");

// Editor layout and in-editor dialogs
static const juce::String TAB_PANEL_SHOWN ("TAB_PANEL_SHOWN");
static const juce::String TAB_PANEL_HIDDEN ("TAB_PANEL_HIDDEN");
static const juce::String PLUGIN_INITIAL_RESIZE ("Plugin_Initial_Resize");
static const juce::String CHANGING_LAYOUT ("changing_layout");
static const juce::String SDM_SHOWING_MODAL ("Showing_Modal_Dialog");
static const juce::String SDM_CLOSING_MODAL ("Closing Modal Dialog");
static const juce::String PREFS_CHANGED_MESSAGE ("Prefs_Changed");
static const juce::String OPEN_GL_UNSUPPORTED_MESSAGE ("OPENGL_UNSUPPORTED");

// Product catalog
static const juce::String CATALOG_READ_FROM_DISK ("catalog_read_from_disk");
static const juce::String CATALOG_READY ("catalog_ready");
static const juce::String CATALOG_RECEIVED ("catalog_received");
static const juce::String FULL_CATALOG_RECEIVED ("full_catalog_received");
static const juce::String FULL_USER_CATALOG_RECEIVED ("full_user_catalog_received");
static const juce::String USER_VIEW_RECEIVED ("user_view_received");
static const juce::String FULL_USER_VIEW_RECEIVED ("full_user_view_received");
static const juce::String CATALOG_AND_LIBRARY_RECEIVED ("catalog_and_library_received");
static const juce::String CATALOG_PLUGIN_DOWNLOADED ("plugin_downloaded");
static const juce::String CATALOG_PLUGIN_UPDATED ("plugin_updated");
static const juce::String CATALOG_INSTALLER_DOWNLOADED ("installer_downloaded");

// Store client: online status and results
static const juce::String CW_LOGGING_IN ("logging_in");
static const juce::String CW_CHECKING_LOGIN ("verifying_login");
static const juce::String CW_RESULT_LOGGED_IN ("logged_in");
static const juce::String CW_RESULT_LOGIN_FAILED ("login_failed");
static const juce::String CW_RESULT_NO_INTERNET ("no_internet");
static const juce::String CW_REFRESHING_FROM_SERVER ("refreshing_from_server");
static const juce::String CW_GOT_USER_INFO ("got_user_info");
static const juce::String CW_RETRIEVING_USER_PRODUCTS ("user_getProducts");
static const juce::String CW_USER_PRODUCTS_SUCCESS ("user_getProducts_success");
static const juce::String CW_USER_PRODUCTS_FAIL ("user_getProducts_fail");
static const juce::String CW_RETRIEVING_USER_STORE_VIEW ("userStoreView_getInfo");
static const juce::String CW_USER_STORE_VIEW_SUCCESS ("user_getStoreView_success");
static const juce::String CW_USER_STORE_VIEW_FAIL ("user_getStoreView_fail");
static const juce::String CW_RETRIEVING_CATALOG ("catalog_getInfo");
static const juce::String CW_CATALOG_SUCCESS ("catalog_getInfo_success");
static const juce::String CW_CATALOG_FAIL ("catalog_getInfo_fail");
static const juce::String CW_DOWNLOADING_IMAGE ("downloading_image");
static const juce::String CW_DOWNLOADING_SOUND ("downloading_sound");
static const juce::String CW_DOWNLOADING_PRODUCT ("downloading_item");
static const juce::String CW_ALL_PRODUCTS_DOWNLOADED ("all_product_downloads_done");
static const juce::String CW_DONE_DOING_SOMETHING ("done");
static const juce::String CM_IMAGE_DOWNLOADED ("downloaded_image_");
static const juce::String CM_SOUND_DOWNLOADED ("downloaded_sound_");
static const juce::String CM_PRODUCT_DOWNLOAD_STARTING ("download_started_file_");
static const juce::String CM_PRODUCT_DOWNLOADED ("downloaded_file_");
static const juce::String CM_PRODUCT_DOWNLOAD_FAILED ("download_failed_file_");
static const juce::String CM_PREPARING_MODULES ("preparing_Modules_");
static const juce::String CM_NOTIFICATION_RECEIVED ("notifications_received");
static const juce::String CM_NO_NOTIFICATIONS_RECEIVED ("no_notifications_received");
static const juce::String CM_SAVED_PRESET ("saved_preset");

// Skin item types, in the order a skin item's type text is matched.
static const juce::String skinTypeNames[] = { "", "image", "color", "data", "audio" };

// Column titles of the controller-mapping table, translated once when built.
static const juce::String CMTC_ColNames[] = { juce::translate ("Name"), juce::translate ("Type"),
                                              juce::translate ("Value"), juce::translate ("Preset"),
                                              juce::translate ("Min"), juce::translate ("Max"),
                                              juce::translate ("Curve") };

/** The process-wide source of component handles; starts at 100 and only grows. */
inline std::atomic<juce::int64> idGenerator { 100 };

/** True when `message` is the equality constant `constant`, character for character. */
inline bool IsMessage (const juce::String& message, const juce::String& constant)
{
    return message == constant;
}

/** True when `message` carries the constant-with-id `constant` (a contains test). */
inline bool IsMessageWithId (const juce::String& message, const juce::String& constant)
{
    return message.contains (constant);
}

/** The id of a message with id: every occurrence of the constant removed and the rest trimmed. */
inline juce::String MessageId (const juce::String& message, const juce::String& constant)
{
    return message.replace (constant, {}).trim();
}

/** The type number of a skin item's type text: a name of `skinTypeNames` at 1 to 4, else a decimal number in 0 to 4,
    else 0. */
int SkinTypeFromText (const juce::String& typeText);
