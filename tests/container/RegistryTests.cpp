/*
 * Exercises the container's component registry: lookup by handle, by position and by name, plus
 * removal and destruction. Handle order decides both the positions and which of two equal names
 * wins, whatever the order of registration. A pointer obtained from a lookup turns null when its
 * component dies, while WithKXComponent runs a callback on the component it finds. The last test
 * makes such callbacks from a second thread while the registry grows and shrinks.
 */
#include "ContainerFixture.h"

#include "core/base/MessageConstants.h"

#include <thread>

TEST_F (ContainerTest, RegistryKeepsHandleOrderWhateverTheOrderOfRegistration)
{
    auto& c105 = AddControl ("a", -1, true, 105);
    auto& c101 = AddControl ("b", -1, true, 101);
    auto& c103 = AddControl ("c", -1, true, 103);

    ASSERT_EQ (Container().GetNumKXComponents(), 3);
    EXPECT_EQ (Container().GetKXComponentAt (0)->id, 101);
    EXPECT_EQ (Container().GetKXComponentAt (1)->id, 103);
    EXPECT_EQ (Container().GetKXComponentAt (2)->id, 105);

    EXPECT_EQ (Container().GetKXComponent (103).get(), &c103);
    EXPECT_EQ (Container().GetKXComponent (101).get(), &c101);
    EXPECT_EQ (Container().GetKXComponent (105).get(), &c105);
    // Covers zero, a handle below the lowest, the gaps between neighbours, one above the highest
    // and the negative of a registered handle.
    for (juce::int64 unknown : { 0, 100, 102, 104, 106, -103 })
        EXPECT_EQ (Container().GetKXComponent (unknown), nullptr) << unknown;
}

TEST_F (ContainerTest, LookupOfAHandleNotYetIssuedKeepsItFromBeingIssued)
{
    // Asking for a handle 5000 ahead of the counter must push the counter past it. A handle that
    // once answered as unknown then can't name a later component.
    const auto farAhead = idGenerator.load() + 5000;
    EXPECT_EQ (Container().GetKXComponent (farAhead), nullptr);
    EXPECT_GT (AddControl ("next").id, farAhead);
}

TEST_F (ContainerTest, NameLookupIsExactAndPrefersTheLowerHandle)
{
    auto& first = AddControl ("Cutoff");
    auto& second = AddControl ("Cutoff");
    ASSERT_LT (first.id, second.id);
    // Registration order does not matter, handle order does.
    Container().RemoveKXComponent (&first);
    Container().AddKXComponent (&first);

    EXPECT_EQ (Container().GetKXComponentByName ("Cutoff").get(), &first);
    EXPECT_EQ (Container().GetKXComponentByName ("cutoff"), nullptr);
    EXPECT_EQ (Container().GetKXComponentByName ("Cutoff "), nullptr);
    EXPECT_EQ (Container().GetKXComponentByName (""), nullptr);
    // The look-up by name that any thread may make agrees.
    EXPECT_EQ (Container().HandleOfName ("Cutoff"), first.id);
    EXPECT_EQ (Container().HandleOfName ("cutoff"), 0);

    // A new handle moves the component in the same step: found under it, not under the old one.
    const auto oldHandle = first.id;
    // The new handle lies above that of the second control, so the name now resolves to the second
    // one.
    first.SetID (idGenerator.load() + 10, false);
    EXPECT_EQ (Container().GetKXComponent (first.id).get(), &first);
    EXPECT_EQ (Container().GetKXComponent (oldHandle), nullptr);
    EXPECT_EQ (Container().HandleOfName ("Cutoff"), second.id);
}

TEST_F (ContainerTest, AComponentThatDiesAnswersAsUnknown)
{
    auto& control = AddControl ("gone");
    const auto handle = control.id;
    auto held = Container().GetKXComponent (handle);
    ASSERT_EQ (held.get(), &control);

    // Destroying the control is the only step taken here; nothing calls RemoveKXComponent, so its
    // destruction alone must take it out of the registry.
    controls.clear();

    EXPECT_EQ (held, nullptr);
    EXPECT_EQ (Container().GetKXComponent (handle), nullptr);
    EXPECT_EQ (Container().GetKXComponentByName ("gone"), nullptr);
    EXPECT_EQ (Container().GetNumKXComponents(), 0);
    // For an unknown handle the call must return false and leave the callback unrun; the FAIL
    // inside would report it otherwise.
    EXPECT_FALSE (Container().WithKXComponent (handle, [] (KXComponent&) { FAIL() << "reached a dead component"; }));
}

TEST_F (ContainerTest, NullAndUnregisteredComponentsChangeNothing)
{
    AddControl ("kept");
    // Built on the same core but not added to the container, so removing it must not disturb the
    // registered control.
    TestControl stranger (&Core(), "stranger");

    Container().AddKXComponent (nullptr);
    Container().RemoveKXComponent (nullptr);
    Container().RemoveKXComponent (&stranger);

    EXPECT_EQ (Container().GetNumKXComponents(), 1);
    EXPECT_EQ (Container().GetKXComponentByName ("kept")->name, "kept");
}

TEST_F (ContainerTest, LookupsFromAnotherThreadSeeAConsistentRegistry)
{
    std::atomic<bool> stop { false };
    std::atomic<int> mismatches { 0 };
    // The reader's window of 300 handles from here matches the three rounds of 100 controls made
    // below.
    const auto firstHandle = idGenerator.load();

    // A component found under a handle must carry that handle. The stop flag is tested in the
    // inner loop too, so the thread ends without finishing its pass.
    std::thread reader ([&] {
        while (! stop)
            for (auto handle = firstHandle; handle < firstHandle + 300 && ! stop; ++handle)
                Container().WithKXComponent (handle, [&] (KXComponent& found) {
                    if (found.id != handle)
                        ++mismatches;
                });
    });

    // Registering and freeing reallocates the registry while the reader searches it.
    for (int round = 0; round < 3; ++round)
    {
        for (int i = 0; i < 100; ++i)
            AddControl ("c" + juce::String (i));
        controls.clear();
    }
    // The thread holds references to locals of this test, so it must be joined before they go;
    // joining also makes the mismatch count final.
    stop = true;
    reader.join();

    EXPECT_EQ (mismatches, 0);
    EXPECT_EQ (Container().GetNumKXComponents(), 0);
}
