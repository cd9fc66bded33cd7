#include "editor/StatusCaption.h"

#include <gtest/gtest.h>

using kerpow::ui::AudioProblem;
using kerpow::ui::StatusCaption;

// The most basic problem wins; silence on the input is only called out after a few seconds of
// running audio with the input open; plug-in hosts never see a caption; and each problem says
// what a click does.
TEST (StatusCaption, NamesWhatStopsTheSoundMostBasicFirst)
{
    using O = StatusCaption::Observation;
    const O running { true, true, false, true, -40.0f };
    const O silent { true, true, false, true, -120.0f };

    StatusCaption caption;
    EXPECT_EQ (caption.update ({ true, false, true, false, -100.0f }, 0.0), AudioProblem::noDevice);
    EXPECT_EQ (caption.update ({ true, true, true, true, -100.0f }, 0.1), AudioProblem::inputMuted);
    EXPECT_EQ (caption.update (running, 0.2), AudioProblem::none);

    double now = 0.2;
    for (; now < 0.2 + StatusCaption::noInputSeconds - 0.05; now += 1.0 / 60.0)
        ASSERT_EQ (caption.update (silent, now), AudioProblem::none) << now;
    for (; now < 0.2 + StatusCaption::noInputSeconds + 0.05; now += 1.0 / 60.0)
        caption.update (silent, now);
    EXPECT_EQ (caption.getProblem(), AudioProblem::noInput);
    EXPECT_EQ (caption.update (running, now), AudioProblem::none) << "one peak clears it at once";

    // Stalled audio or a muted input is not "no input": the clock starts again afterwards.
    for (int frame = 0; frame < 600; ++frame)
        caption.update ({ true, true, false, false, -120.0f }, now += 1.0 / 60.0);
    EXPECT_EQ (caption.update (silent, now += 1.0 / 60.0), AudioProblem::none);

    StatusCaption inAHost;
    EXPECT_EQ (inAHost.update ({ false, false, true, false, -120.0f }, 0.0), AudioProblem::none);

    EXPECT_STREQ (StatusCaption::caption (AudioProblem::noDevice), "NO AUDIO DEVICE");
    EXPECT_STREQ (StatusCaption::caption (AudioProblem::inputMuted), "INPUT MUTED");
    EXPECT_STREQ (StatusCaption::caption (AudioProblem::noInput), "NO INPUT");
    EXPECT_TRUE (StatusCaption::clickUnmutes (AudioProblem::inputMuted));
    EXPECT_FALSE (StatusCaption::clickUnmutes (AudioProblem::noDevice));
    EXPECT_FALSE (StatusCaption::clickUnmutes (AudioProblem::noInput));
}
