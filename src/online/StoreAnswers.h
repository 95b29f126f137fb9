#pragma once

#include <juce_core/juce_core.h>

/** Readers of the store server's parsed JSON answers, which are outside input: every member is optional and of any
    type, and a reader takes only what it can use. "As text" is JUCE's conversion of a value to text (a string
    unchanged, a whole number as its digits, null and missing as empty). Any thread; nothing shared. */
namespace StoreAnswers
{
/** The address that stands in for a notification without a link. */
inline constexpr char MAKER_WEBSITE[] = "https://briselaudio.com";

/** The largest image the client takes in, in bytes. */
inline constexpr juce::int64 MAX_IMAGE_BYTES = 20 * 1024 * 1024;

struct ManufacturerInfo
{
    juce::String id, name, slug, website;
};

/** The signed-in user, from "/api/me" or "/api/me/settings". */
struct UserInfo
{
    bool valid = false;
    juce::String id;
    juce::String name;
    juce::String email;
    juce::String username;
    juce::StringArray roles;
    bool allowNotifications = false;
    juce::Array<ManufacturerInfo> manufacturers;

    /** Whether the user's roles ask for the store's answers on the standard error stream. */
    bool WantsDebugOutput() const { return roles.contains ("admin") || roles.contains ("logs"); }
};

struct Notification
{
    juce::String id, title, description, image_id, image_url, link, manufacturer_id, product_id;
    bool has_read = false;
};

/** Fills every field of `user` from the answer's "data" (a missing "data" reads as empty) and marks it valid. */
void ReadUserInfo (const juce::var& answer, UserInfo& user);

/** Replaces `out` with the unread notifications of the answer's "data" that have an id, an image id and a link.
    Returns false, leaving `out` alone, when the answer is not an object with a member "data". */
bool ReadNotifications (const juce::var& answer, juce::Array<Notification>& out);

/** The paging of a page answer: whether it has a "meta" object, and its page numbers (0 when missing). */
struct PageNumbers
{
    bool hasMeta = false;
    int currentPage = 0;
    int lastPage = 0;
};
PageNumbers ReadPageNumbers (const juce::var& page);

/** The cart's formatted total and the ids of its products. */
void ReadCart (const juce::var& answer, juce::String& price, juce::StringArray& productIds);

/** Whether `id` may name an image: 1 to 128 characters of A-Z, a-z, 0-9, "_" and "-". Such an id is one file name
    and needs no escaping in an address. */
bool IsValidImageId (const juce::String& id);

/** The image formats the client stores, told by their first bytes. */
enum class ImageKind
{
    png,
    jpeg,   // JPEG or JPEG 2000: decoded and stored as JPEG
    gif,
    unknown
};
ImageKind KindOfImage (const juce::MemoryBlock& data);
} // namespace StoreAnswers
