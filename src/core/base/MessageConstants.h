#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

// Texts that parts of the system exchange through action broadcasters, and a few shared names. A sender and a
// listener never spell a text themselves. Constants whose text ends in "_" carry an id appended by the sender.
// They are character arrays, so nothing is constructed or destroyed at namespace scope when the host loads or
// unloads the plug-in.

// Preset database and browser
inline constexpr char PDB_UPDATE_EVERYTHING[] = "pdb_update_everything";
inline constexpr char PDB_UPDATE_RECENT[] = "pdb_update_recent";
inline constexpr char SHOWING_DROP_PRESETS[] = "preset-drop-showing";
inline constexpr char HIDING_DROP_PRESETS[] = "preset-drop-hiding";
inline constexpr char PRESET_LOADED[] = "preset_loaded";
inline constexpr char PD_USER_PRESET_FOLDER[] = "User Presets";
inline constexpr char PD_MODULE_PRESET_FOLDER_NAME[] = "__Module_Presets__";
inline constexpr char ALL_CATEGORY[] = "<All Presets>";
inline constexpr char RECENT_CATEGORY[] = "<Recent>";
inline constexpr char FAVORITE_CATEGORY[] = "<Favorites>";
inline constexpr char COLLECTION_ALL[] = "<All Collections>";
inline constexpr char STANDALONE_LAST_STATE_PRESET[] = "LastSession.preset";

// Editor layout and in-editor dialogs
inline constexpr char TAB_PANEL_SHOWN[] = "TAB_PANEL_SHOWN";
inline constexpr char TAB_PANEL_HIDDEN[] = "TAB_PANEL_HIDDEN";
inline constexpr char PLUGIN_INITIAL_RESIZE[] = "Plugin_Initial_Resize";
inline constexpr char CHANGING_LAYOUT[] = "changing_layout";
inline constexpr char SDM_SHOWING_MODAL[] = "Showing_Modal_Dialog";
inline constexpr char SDM_CLOSING_MODAL[] = "Closing Modal Dialog";
inline constexpr char PREFS_CHANGED_MESSAGE[] = "Prefs_Changed";
inline constexpr char OPEN_GL_UNSUPPORTED_MESSAGE[] = "OPENGL_UNSUPPORTED";

// Product catalog
inline constexpr char CATALOG_READ_FROM_DISK[] = "catalog_read_from_disk";
inline constexpr char CATALOG_READY[] = "catalog_ready";
inline constexpr char CATALOG_RECEIVED[] = "catalog_received";
inline constexpr char FULL_CATALOG_RECEIVED[] = "full_catalog_received";
inline constexpr char FULL_USER_CATALOG_RECEIVED[] = "full_user_catalog_received";
inline constexpr char USER_VIEW_RECEIVED[] = "user_view_received";
inline constexpr char FULL_USER_VIEW_RECEIVED[] = "full_user_view_received";
inline constexpr char CATALOG_AND_LIBRARY_RECEIVED[] = "catalog_and_library_received";
inline constexpr char CATALOG_PLUGIN_DOWNLOADED[] = "plugin_downloaded";
inline constexpr char CATALOG_PLUGIN_UPDATED[] = "plugin_updated";
inline constexpr char CATALOG_INSTALLER_DOWNLOADED[] = "installer_downloaded";

// Store client: online status and results
inline constexpr char CW_LOGGING_IN[] = "logging_in";
inline constexpr char CW_CHECKING_LOGIN[] = "verifying_login";
inline constexpr char CW_RESULT_LOGGED_IN[] = "logged_in";
inline constexpr char CW_RESULT_LOGIN_FAILED[] = "login_failed";
inline constexpr char CW_RESULT_NO_INTERNET[] = "no_internet";
inline constexpr char CW_REFRESHING_FROM_SERVER[] = "refreshing_from_server";
inline constexpr char CW_GOT_USER_INFO[] = "got_user_info";
inline constexpr char CW_RETRIEVING_USER_PRODUCTS[] = "user_getProducts";
inline constexpr char CW_USER_PRODUCTS_SUCCESS[] = "user_getProducts_success";
inline constexpr char CW_USER_PRODUCTS_FAIL[] = "user_getProducts_fail";
inline constexpr char CW_RETRIEVING_USER_STORE_VIEW[] = "userStoreView_getInfo";
inline constexpr char CW_USER_STORE_VIEW_SUCCESS[] = "user_getStoreView_success";
inline constexpr char CW_USER_STORE_VIEW_FAIL[] = "user_getStoreView_fail";
inline constexpr char CW_RETRIEVING_CATALOG[] = "catalog_getInfo";
inline constexpr char CW_CATALOG_SUCCESS[] = "catalog_getInfo_success";
inline constexpr char CW_CATALOG_FAIL[] = "catalog_getInfo_fail";
inline constexpr char CW_DOWNLOADING_IMAGE[] = "downloading_image";
inline constexpr char CW_DOWNLOADING_SOUND[] = "downloading_sound";
inline constexpr char CW_DOWNLOADING_PRODUCT[] = "downloading_item";
inline constexpr char CW_ALL_PRODUCTS_DOWNLOADED[] = "all_product_downloads_done";
inline constexpr char CW_DONE_DOING_SOMETHING[] = "done";
inline constexpr char CM_IMAGE_DOWNLOADED[] = "downloaded_image_";
inline constexpr char CM_SOUND_DOWNLOADED[] = "downloaded_sound_";
inline constexpr char CM_PRODUCT_DOWNLOAD_STARTING[] = "download_started_file_";
inline constexpr char CM_PRODUCT_DOWNLOADED[] = "downloaded_file_";
inline constexpr char CM_PRODUCT_DOWNLOAD_FAILED[] = "download_failed_file_";
inline constexpr char CM_PREPARING_MODULES[] = "preparing_Modules_";
inline constexpr char CM_NOTIFICATION_RECEIVED[] = "notifications_received";
inline constexpr char CM_NO_NOTIFICATIONS_RECEIVED[] = "no_notifications_received";
inline constexpr char CM_CART_PRICE[] = "cart_price_updated";
inline constexpr char CM_CART_CONTENTS[] = "cart_contents";
inline constexpr char CM_SAVED_PRESET[] = "saved_preset";

// Skin item types, in the order a skin item's type text is matched.
inline constexpr const char* skinTypeNames[] = { "", "image", "color", "data", "audio" };

// Column titles of the controller-mapping table, untranslated; the table translates them where it shows them.
inline constexpr const char* CMTC_ColNames[] = { "Name", "Type", "Value", "Preset", "Min", "Max", "Curve" };

/** The process-wide source of component handles; starts at 100 and only grows. */
inline std::atomic<juce::int64> idGenerator { 100 };

/** Keeps the handle counter past `handle`, so no later component is given it. Any thread. */
inline void ReserveComponentHandle (juce::int64 handle)
{
    auto current = idGenerator.load();
    while (current < handle + 1 && ! idGenerator.compare_exchange_weak (current, handle + 1))
    {
    }
}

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
