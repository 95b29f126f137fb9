/*
 * Turns parsed JSON answers into plain structs, texts and arrays, and judges image ids and image
 * bytes. A reader steps from the answer into its "data" or "meta" member and takes values out
 * through Text or WholeNumber, so that a missing or oddly typed member becomes a default, an empty
 * text or 0 instead of an error. Results go into the caller's objects, whose old lists are cleared
 * first, and nothing is kept between calls.
 */
#include "online/StoreAnswers.h"

#include <cmath>
#include <limits>

namespace
{
// The fallback goes through toString as well, so a `missing` of 0 reads as "0". It stands in only
// for an absent member or a non-object: a member that is present as null gives empty text.
juce::String Text (const juce::var& object, const char* name, const juce::var& missing = {})
{
    return object.getProperty (name, missing).toString();
}

/** A whole number from the server, held to the range of int: a number, a numeric string or anything else (0). */
int WholeNumber (const juce::var& object, const char* name)
{
    const auto value = object.getProperty (name, 0);
    if (value.isInt())
        return (int) value;
    const auto number = (double) value;
    // NaN and infinity must go before the cast below, since converting NaN to int is undefined.
    if (! std::isfinite (number))
        return 0;
    // Clamped while still a double, because casting an out-of-range double to int is undefined:
    // 3000000000 becomes 2147483647. A fraction is cut off, so 2.9 gives 2.
    return (int) juce::jlimit ((double) std::numeric_limits<int>::min(), (double) std::numeric_limits<int>::max(),
                               number);
}

constexpr int MAX_IMAGE_ID_LENGTH = 128;
} // namespace

void StoreAnswers::ReadUserInfo (const juce::var& answer, UserInfo& user)
{
    const auto data = answer.getProperty ("data", {});
    user.id = Text (data, "id");
    user.name = Text (data, "name");
    user.email = Text (data, "email");
    user.username = Text (data, "username");
    // Missing means allowed here, although a UserInfo that was never filled starts with false.
    user.allowNotifications = (bool) data.getProperty ("allow_notifications", true);

    user.roles.clear();
    if (const auto* roles = data.getProperty ("roles", {}).getArray())
        for (const auto& role : *roles)
            user.roles.add (role.toString());

    user.manufacturers.clearQuick();
    if (const auto* makers = data.getProperty ("manufacturers", {}).getArray())
        for (const auto& maker : *makers)
            user.manufacturers.add ({ Text (maker, "id"), Text (maker, "name"), Text (maker, "slug"), Text (maker, "website") });

    // Set even when "data" was missing, so it says that an answer was read and not that the id is
    // filled.
    user.valid = true;
}

bool StoreAnswers::ReadNotifications (const juce::var& answer, juce::Array<Notification>& out)
{
    // Tested before `out` is touched, so a failure keeps the caller's old list.
    const auto* object = answer.getDynamicObject();
    if (object == nullptr || ! object->hasProperty ("data"))
        return false;

    out.clearQuick();
    const auto* elements = object->getProperty ("data").getArray();
    // A "data" that is not an array counts as an answer without notifications: the list is emptied
    // and the call succeeds.
    if (elements == nullptr)
        return true;

    for (const auto& element : *elements)
    {
        if ((bool) element.getProperty ("has_read", false))
            continue;
        Notification note;
        note.id = Text (element, "id");
        note.title = Text (element, "title");
        note.description = Text (element, "description");
        // A missing image id becomes "0" and passes the filter below, while one that is null or ""
        // drops the note. The link behaves alike: only an absent one gets the website.
        note.image_id = Text (element, "image_id", 0);
        note.image_url = Text (element, "image_url");
        note.link = Text (element, "link", MAKER_WEBSITE);
        note.manufacturer_id = Text (element, "manufacturer_id");
        note.product_id = Text (element, "product_id");
        if (note.id.isNotEmpty() && note.image_id.isNotEmpty() && note.link.isNotEmpty())
            out.add (note);
    }
    return true;
}

StoreAnswers::PageNumbers StoreAnswers::ReadPageNumbers (const juce::var& page)
{
    PageNumbers numbers;
    const auto meta = page.getProperty ("meta", {});
    // The caller tells a page without paging by hasMeta, since page numbers of 0 can also come
    // from a "meta" lacking them.
    if (! meta.isObject())
        return numbers;
    numbers.hasMeta = true;
    numbers.currentPage = WholeNumber (meta, "current_page");
    numbers.lastPage = WholeNumber (meta, "last_page");
    return numbers;
}

void StoreAnswers::ReadCart (const juce::var& answer, juce::String& price, juce::StringArray& productIds)
{
    const auto data = answer.getProperty ("data", {});
    productIds.clear();
    price = Text (data, "formatted_price");
    // Entries without an id are skipped, and an id listed twice is kept twice.
    if (const auto* entries = data.getProperty ("cart", {}).getArray())
        for (const auto& entry : *entries)
            if (const auto id = Text (entry, "id"); id.isNotEmpty())
                productIds.add (id);
}

bool StoreAnswers::IsValidImageId (const juce::String& id)
{
    return id.isNotEmpty() && id.length() <= MAX_IMAGE_ID_LENGTH
           && id.containsOnly ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-");
}

StoreAnswers::ImageKind StoreAnswers::KindOfImage (const juce::MemoryBlock& data)
{
    // Each test checks the size before it indexes, so an empty block is never read and ends as
    // unknown.
    const auto* bytes = static_cast<const juce::uint8*> (data.getData());
    const auto size = data.getSize();
    // The first byte of a PNG signature is not looked at: any byte followed by "PNG" counts.
    if (size >= 4 && bytes[1] == 'P' && bytes[2] == 'N' && bytes[3] == 'G')
        return ImageKind::png;
    // The 24 bytes are needed to reach the "jp2 " brand at offsets 20 to 23. The size test covers
    // plain JPEG too, so one shorter than that is unknown.
    if (size >= 24 && ((bytes[0] == 0xff && bytes[1] == 0xd8 && bytes[2] == 0xff)
                       || (bytes[20] == 'j' && bytes[21] == 'p' && bytes[22] == '2' && bytes[23] == ' ')))
        return ImageKind::jpeg;
    if (size >= 4 && bytes[0] == 'G' && bytes[1] == 'I' && bytes[2] == 'F')
        return ImageKind::gif;
    return ImageKind::unknown;
}
