// Libraries the shell loads on first use: not loaded before, loaded by the first call, and calls that reach them
// with every kind of argument intact.

#include <FLAC/stream_decoder.h>
#include <vorbis/vorbisenc.h>

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <link.h>


namespace
{
/** Whether a library whose file name contains `name` is loaded in this process. */
bool IsLoaded (const char* name)
{
    struct Search
    {
        const char* name;
        bool found;
    } search { name, false };
    dl_iterate_phdr (
        [] (dl_phdr_info* info, size_t, void* data) {
            auto* s = static_cast<Search*> (data);
            if (info->dlpi_name != nullptr && juce::String (info->dlpi_name).contains (s->name))
                s->found = true;
            return 0;
        },
        &search);
    return search.found;
}
} // namespace

TEST (LazyLibraries, ALibraryIsLoadedByItsFirstCallAndAnswersLikeALinkedOne)
{
#if defined(__x86_64__)
    // Nothing in this test's process calls a codec before it: the libraries are not loaded with the program.
    EXPECT_FALSE (IsLoaded ("libFLAC"));
    EXPECT_FALSE (IsLoaded ("libvorbisenc"));
#endif

    auto* decoder = FLAC__stream_decoder_new();
    ASSERT_NE (decoder, nullptr);
    EXPECT_TRUE (IsLoaded ("libFLAC"));
    EXPECT_EQ (FLAC__stream_decoder_get_state (decoder), FLAC__STREAM_DECODER_UNINITIALIZED);
    // Integer arguments pass through: a setting is taken before the decoder is initialised.
    EXPECT_TRUE (FLAC__stream_decoder_set_md5_checking (decoder, true));
    EXPECT_TRUE (FLAC__stream_decoder_get_md5_checking (decoder));
    FLAC__stream_decoder_delete (decoder);

    // Integer and floating-point arguments together: the encoder's rate follows the quality asked for.
    auto nominalRate = [] (float quality) {
        vorbis_info info;
        vorbis_info_init (&info);
        const auto result = vorbis_encode_init_vbr (&info, 2, 44100, quality);
        const auto rate = result == 0 ? info.bitrate_nominal : -1L;
        vorbis_info_clear (&info);
        return rate;
    };
    const auto low = nominalRate (0.1f);
    const auto high = nominalRate (0.9f);
    EXPECT_GT (low, 0);
    EXPECT_GT (high, low);
    EXPECT_EQ (nominalRate (0.9f), high);
    EXPECT_TRUE (IsLoaded ("libvorbisenc"));
}
