#include "engine/InputLevelLearner.h"
#include "tests/engine/TestSignals.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>

using kerpow::InputLevelLearner;
using namespace kerpow::test;

namespace
{
constexpr double rate = 48000.0;

std::unique_ptr<InputLevelLearner> makeLearner()
{
    auto learner = std::make_unique<InputLevelLearner>();
    learner->prepare (rate);
    return learner;
}

void feed (InputLevelLearner& learner, const std::vector<float>& signal)
{
    for (auto x : signal)
        learner.processSample (x);
}

double gainDb (const InputLevelLearner& learner)
{
    return gainToDb (learner.getGain());
}
} // namespace

TEST (InputLevelLearner, AFreshLearnerPublishesMinus14AndApplies2dB)
{
    const auto learner = makeLearner();
    EXPECT_EQ (learner->learnedDb.load(), -14.0f);
    EXPECT_EQ (learner->getEstimateDb(), -14.0f);
    EXPECT_NEAR (gainDb (*learner), 2.0, 1.0e-4);
    EXPECT_EQ (learner->getWindowLength(), 240);

    // The gain is applied to the unfiltered sample.
    EXPECT_NEAR (makeLearner()->processSample (0.25f), 0.25 * dbToGain (2.0), 1.0e-6);
}

TEST (InputLevelLearner, ARestoredLevelSeedsTheEstimateAndSetsTheGainAtOnce)
{
    struct Case
    {
        float restoredDb, estimateDb, gainDb;
    };
    const std::vector<Case> cases {
        { -20.0f, -19.75f, 7.75f },
        { -40.0f, -39.75f, 27.75f },
        { -60.0f, -59.75f, 30.0f },  // gain limit
        { 10.0f, 3.75f, -15.75f },   // above the top bin
        { -200.0f, -95.75f, 30.0f }, // below the bottom bin
        { -std::numeric_limits<float>::infinity(), -95.75f, 30.0f },
    };
    ASSERT_EQ (cases.size(), 6u);

    for (const auto& c : cases)
    {
        auto learner = makeLearner();
        learner->pendingLearnedDb.store (c.restoredDb);
        learner->applyPending();

        EXPECT_EQ (learner->getEstimateDb(), c.estimateDb) << "restored " << c.restoredDb;
        EXPECT_EQ (learner->learnedDb.load(), c.estimateDb) << "restored " << c.restoredDb;
        EXPECT_NEAR (gainDb (*learner), c.gainDb, 1.0e-4) << "restored " << c.restoredDb;
        EXPECT_EQ (learner->pendingLearnedDb.load(), InputLevelLearner::emptyMailbox) << "taken exactly once";
    }

    // A level posted while audio is stopped is taken by the next prepare.
    InputLevelLearner stopped;
    stopped.pendingLearnedDb.store (-20.0f);
    stopped.prepare (44100.0);
    EXPECT_EQ (stopped.getEstimateDb(), -19.75f);
    EXPECT_NEAR (gainDb (stopped), 7.75, 1.0e-4);
    EXPECT_EQ (stopped.getWindowLength(), 221); // 220.5 rounds away from zero
}

TEST (InputLevelLearner, AnEmptyMailboxChangesNothing)
{
    for (const auto empty :
         { 100.0f, 1000.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        auto learner = makeLearner();
        learner->pendingLearnedDb.store (empty);
        learner->applyPending();
        EXPECT_EQ (learner->getEstimateDb(), -14.0f) << empty;
        EXPECT_NEAR (gainDb (*learner), 2.0, 1.0e-4) << empty;
    }
}

TEST (InputLevelLearner, ASteadySineIsLearnedAndTheGainGlidesToItsTarget)
{
    // 5 ms peaks of about -19.77 dBFS (a sampled 1 kHz peak sits within 0.02 dB of the true
    // one, the 60 Hz detector high-pass takes almost nothing): inside the -20..-19.5 dB bin.
    auto learner = makeLearner();
    const auto tone = sine (1000.0, rate, (int) (3.0 * rate), (float) dbToGain (-19.75));

    // Not enough evidence before 20 windows (100 ms).
    feed (*learner, std::vector<float> (tone.begin(), tone.begin() + 19 * 240));
    EXPECT_EQ (learner->getEstimateDb(), -14.0f);

    feed (*learner, std::vector<float> (tone.begin() + 19 * 240, tone.end()));
    EXPECT_EQ (learner->getEstimateDb(), -19.75f);
    EXPECT_EQ (learner->learnedDb.load(), -19.75f);
    EXPECT_NEAR (gainToDb (learner->getGainTarget()), 7.75, 1.0e-4);
    // 400 ms glide: after ~2.9 s the gain is within 0.01 dB of its target.
    EXPECT_NEAR (gainDb (*learner), 7.75, 0.01);
}

TEST (InputLevelLearner, SilenceAndWindowsFarBelowTheEstimateTeachNothing)
{
    auto learner = makeLearner();
    feed (*learner, sine (1000.0, rate, (int) (2.0 * rate), (float) dbToGain (-75.0)));
    EXPECT_EQ (learner->getEstimateDb(), -14.0f);
    EXPECT_NEAR (gainDb (*learner), 2.0, 1.0e-4);

    // Learn -19.75, then play 2 s at -60 dB (more than 36 dB below): still -19.75.
    feed (*learner, sine (1000.0, rate, (int) (1.0 * rate), (float) dbToGain (-19.75)));
    ASSERT_EQ (learner->getEstimateDb(), -19.75f);
    feed (*learner, sine (1000.0, rate, (int) (2.0 * rate), (float) dbToGain (-60.0)));
    EXPECT_EQ (learner->getEstimateDb(), -19.75f);
}

TEST (InputLevelLearner, ResetClearsTheDetectorButKeepsWhatWasLearned)
{
    auto learner = makeLearner();
    feed (*learner, sine (1000.0, rate, (int) (1.0 * rate), (float) dbToGain (-30.0)));
    const auto estimate = learner->getEstimateDb();
    const auto gain = learner->getGain();
    ASSERT_NE (estimate, -14.0f);

    learner->reset();
    EXPECT_EQ (learner->getEstimateDb(), estimate);
    EXPECT_EQ (learner->getGain(), gain);

    // Half a window of a -19.75 dB sine, a reset, then the next 20 windows of the same sine: the
    // half window is forgotten, and 20 complete windows (decayed weight 19.94) fall just short
    // of the 20 needed. Without the reset the half window completes a 21st window.
    const auto tone = sine (1000.0, rate, 21 * 240, (float) dbToGain (-19.75));
    const std::vector<float> head (tone.begin(), tone.begin() + 120), rest (tone.begin() + 120, tone.end());

    auto withReset = makeLearner();
    feed (*withReset, head);
    withReset->reset();
    feed (*withReset, rest);
    EXPECT_EQ (withReset->getEstimateDb(), -14.0f);

    auto withoutReset = makeLearner();
    feed (*withoutReset, head);
    feed (*withoutReset, rest);
    EXPECT_EQ (withoutReset->getEstimateDb(), -19.75f);
}

TEST (InputLevelLearner, NonFiniteInputActsAsSilenceAndNeverLatches)
{
    const auto tone = sine (700.0, rate, (int) (0.5 * rate), (float) dbToGain (-25.0));
    const size_t badAt = 5000;

    for (const auto bad : nonFiniteValues())
    {
        auto withBad = makeLearner();
        auto withZero = makeLearner();

        for (size_t i = 0; i < tone.size(); ++i)
        {
            const auto a = withBad->processSample (i == badAt ? bad : tone[i]);
            const auto b = withZero->processSample (i == badAt ? 0.0f : tone[i]);
            ASSERT_EQ (a, b) << "sample " << i;
        }
        EXPECT_EQ (withBad->getEstimateDb(), withZero->getEstimateDb());
        EXPECT_TRUE (std::isfinite (withBad->learnedDb.load()));
    }
}
