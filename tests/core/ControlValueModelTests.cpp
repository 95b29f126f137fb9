#include "core/ControlValueModel.h"

#include <gtest/gtest.h>

// Saves and reports on other threads read a control's settled value while the message thread's widget takes the
// values posted to it. The widget writes back the value it takes; a newer value posted as it takes an older one is
// what those threads read, from the moment it is posted, not the older one the widget writes back meanwhile.
TEST (ControlValueModel, WhatOtherThreadsReadIsNeverOlderThanAValueWaitingForTheWidget)
{
    ControlValueModel model;
    model.SetRange (0.0, 4.0, 0.0, 1.0, false);

    model.Post (0.25, true);
    double taken = 0.0;
    bool notify = false;
    std::uint32_t post = 0;
    ASSERT_TRUE (model.TakePosted (taken, notify, post));
    // A controller posts a newer value on the audio thread while the widget takes the older one and writes it back.
    model.Post (0.75, true);
    model.SetValue (model.ToValue (taken));
    EXPECT_DOUBLE_EQ (model.Value(), 3.0) << "the widget's older value overtook the one waiting for it";
    EXPECT_DOUBLE_EQ (model.Normalized(), 0.75);

    double newest = 0.0;
    EXPECT_TRUE (model.SettleNewerPosted (post, newest));
    EXPECT_DOUBLE_EQ (model.Value(), 3.0);
    ASSERT_TRUE (model.TakePosted (taken, notify, post));
    model.SetValue (model.ToValue (taken));
    EXPECT_FALSE (model.HasPosted());
    EXPECT_DOUBLE_EQ (model.Value(), 3.0);

    // A value the widget sets itself, with nothing waiting, is the settled value at once.
    model.SetValue (2.0);
    EXPECT_DOUBLE_EQ (model.Value(), 2.0);
}

// A radio member's value follows its widget, which keeps the group to one member on: a value posted to it waits for
// the widget without being read as settled.
TEST (ControlValueModel, ARadioMembersValueFollowsItsWidgetWhileAPostWaits)
{
    ControlValueModel model;
    model.SetRange (0.0, 1.0, 1.0, 1.0, false, ControlValueModel::Mapping::binary);
    model.SetSwitchedOffOnlyByOthers (true);
    model.SetValue (0.0);
    model.Post (1.0, true);
    EXPECT_TRUE (model.HasPosted());
    EXPECT_DOUBLE_EQ (model.Value(), 0.0);
}
