// libFuzzer target for the readers of the store server's answers: any bytes as an answer body must give a clean
// refusal or a bounded reading, never a crash, a hang or an unbounded allocation. Every reader sees every input,
// as a body may reach any request. Build with -DPLINKETT_FUZZ=ON and clang; tools/run-fuzz.sh runs it.

#include "core/base/OutsideText.h"
#include "online/ServerJSON.h"
#include "online/StoreAnswers.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // The body becomes text as the store client makes it: only when it is well-formed UTF-8.
    const juce::MemoryBlock body (data, size);
    juce::var answer;
    juce::String error;
    if (! OutsideText::IsValidUtf8 (body.getData(), body.getSize())
        || ! ServerJSON::Parse (body.toString(), answer, error))
        return 0;

    StoreAnswers::UserInfo user;
    StoreAnswers::ReadUserInfo (answer, user);
    juce::Array<StoreAnswers::Notification> notifications;
    StoreAnswers::ReadNotifications (answer, notifications);
    for (const auto& note : notifications)
        StoreAnswers::IsValidImageId (note.image_id);
    StoreAnswers::ReadPageNumbers (answer);
    juce::String price;
    juce::StringArray ids;
    StoreAnswers::ReadCart (answer, price, ids);
    StoreAnswers::KindOfImage (body);
    return 0;
}
