/*
 * Tests the WaveNet building blocks (gating and blending activations, FiLM, Layer and LayerArray)
 * by rebuilding each result directly with Eigen and comparing. Every reference reads the same
 * random weight list through a second WeightCursor in file order, and matching consumed() counts
 * show that the weight order was followed. The Layer tests cover each gating mode, compare the
 * fused processAddingHead path bit for bit against process followed by getHeadContribution, and
 * trace a conv pre-FiLM by hand. The LayerArray tests check that a chain of fast and general
 * layers gives the same bits as its parts run one by one, and they check the weight count and
 * receptive extent against closed formulas.
 */
#include "neural/Activations.h"
#include "neural/WeightCursor.h"
#include "neural/wavenet/BlendingActivation.h"
#include "neural/wavenet/FiLM.h"
#include "neural/wavenet/GatingActivation.h"
#include "neural/wavenet/Layer.h"
#include "neural/wavenet/LayerArray.h"

#include "tests/neural/wavenet/WaveNetTestModels.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace neural::wavenet;
using Eigen::MatrixXf;
using neural::activations::ActivationConfig;
using neural::activations::ActivationType;

// Sets every value to a constant: a gate that is fully closed (0) or fully open (1).
class ConstantActivation : public neural::activations::Activation
{
public:
    // Ignores its input and writes value into every element, which lets a test pin a gate fully
    // closed or fully open.
    explicit ConstantActivation (float v) : value (v) {}
    void apply (float* data, Eigen::Index count) const noexcept override
    {
        for (Eigen::Index i = 0; i < count; ++i)
            data[i] = value;
    }
    float value;
};

// Builds an activation of the given type from a config with no other settings.
std::shared_ptr<neural::activations::Activation> shared (ActivationType type)
{
    return neural::activations::makeActivation (ActivationConfig (type));
}

// Fills the matrix column by column, Eigen's default order, with random values at scale 1.5, and
// copies them into an owning matrix so the temporary vector can go.
MatrixXf randomBlock (int rows, int cols, unsigned seed)
{
    const auto values = kerpow::test::randomFloats (static_cast<size_t> (rows * cols), seed, 1.5f);
    return Eigen::Map<const MatrixXf> (values.data(), rows, cols);
}

// The sigmoid in the expected value is written as 1 / (1 + exp(-x)), so tanh of the top rows is
// multiplied by the sigmoid of the bottom rows.
TEST (GatingActivation, TopHalfBecomesPrimaryTimesSecondaryOfTheBottomHalf)
{
    const MatrixXf original = randomBlock (6, 5, 1);
    MatrixXf block = original;
    GatingActivation gating (shared (ActivationType::Tanh), shared (ActivationType::Sigmoid), 3);
    gating.apply (block);
    const MatrixXf expected = original.topRows (3).array().tanh()
                            * (1.0f + (-original.bottomRows (3).array()).exp()).inverse();
    EXPECT_LT ((block.topRows (3) - expected).cwiseAbs().maxCoeff(), 1e-6f);

    // A PReLU primary takes slope r for row r, as on one column at a time.
    const auto prelu = std::make_shared<neural::activations::ActivationPReLU> (std::vector<float> { 0.1f, 0.2f, 0.3f });
    // Every input is -1 and the gate is a constant 1, so each row shows its PReLU slope: row r
    // gives -0.1 × (r + 1), that is -0.1, -0.2 and -0.3.
    MatrixXf negative = MatrixXf::Constant (6, 4, -1.0f);
    GatingActivation (prelu, std::make_shared<ConstantActivation> (1.0f), 3).apply (negative);
    for (int r = 0; r < 3; ++r)
        for (int t = 0; t < 4; ++t)
            EXPECT_FLOAT_EQ (negative (r, t), -0.1f * static_cast<float> (r + 1)) << r << ", " << t;
}

// With gate g the top rows become g × tanh(top) + (1 - g) × top: a gate of 0 leaves the raw rows
// and a gate of 1 gives tanh.
TEST (BlendingActivation, GateChoosesBetweenTheRawAndTheActivatedTopHalf)
{
    const MatrixXf original = randomBlock (4, 7, 2);
    struct Case
    {
        std::shared_ptr<neural::activations::Activation> gate;
        MatrixXf expected;
    };
    const MatrixXf top = original.topRows (2);
    const MatrixXf sigmoid = (1.0f + (-original.bottomRows (2).array()).exp()).inverse();
    const std::vector<Case> cases {
        { std::make_shared<ConstantActivation> (0.0f), top },
        { std::make_shared<ConstantActivation> (1.0f), top.array().tanh() },
        { shared (ActivationType::Sigmoid),
          sigmoid.array() * top.array().tanh() + (1.0f - sigmoid.array()) * top.array() },
    };
    for (size_t i = 0; i < cases.size(); ++i)
    {
        BlendingActivation blending (shared (ActivationType::Tanh), cases[i].gate, 2);
        blending.setMaxBlockSize (16);
        MatrixXf block = original;
        blending.apply (block);
        EXPECT_LT ((block.topRows (2) - cases[i].expected).cwiseAbs().maxCoeff(), 1e-6f) << "case " << i;
    }
}

// The weight count is (conditionSize / groups) × s × dim + s × dim, where s is 2 with a shift and
// 1 without; for condition 4, dim 6, 2 groups and a shift that is 2 × 2 × 6 + 12 = 36.
TEST (FiLM, ScalesAndShiftsByTheConditionAndReadsItsOwnWeightCount)
{
    struct Case
    {
        int conditionSize, dim, groups;
        bool shift;
    };
    for (const Case c :
         { Case { 2, 3, 1, true }, Case { 2, 3, 1, false }, Case { 4, 6, 2, true }, Case { 4, 6, 2, false } })
    {
        SCOPED_TRACE ("condition " + std::to_string (c.conditionSize) + ", dim " + std::to_string (c.dim) + ", groups "
                      + std::to_string (c.groups) + (c.shift ? ", shift" : ""));
        const int s = c.shift ? 2 : 1;
        const auto weights = kerpow::test::randomFloats (1000, 3, 1.0f);
        neural::WeightCursor cursor (weights);
        FiLM film (c.conditionSize, c.dim, FiLMParams { true, c.shift, c.groups });
        film.setWeights (cursor);
        EXPECT_EQ (cursor.consumed(), static_cast<size_t> ((c.conditionSize / c.groups) * s * c.dim + s * c.dim));

        // Only the ungrouped weights are easy to rebuild here; the counts above cover the groups.
        if (c.groups != 1)
            continue;
        // The ungrouped weights form a row-major (s × dim) × conditionSize matrix followed by s ×
        // dim biases: the first dim rows give the scale and the next dim rows give the shift.
        const MatrixXf w = Eigen::Map<const Eigen::Matrix<float, -1, -1, Eigen::RowMajor>> (weights.data(), s * c.dim,
                                                                                            c.conditionSize);
        const Eigen::VectorXf b = Eigen::Map<const Eigen::VectorXf> (weights.data() + w.size(), s * c.dim);
        const MatrixXf x = randomBlock (c.dim, 5, 4), condition = randomBlock (c.conditionSize, 5, 5);
        const MatrixXf st = (w * condition).colwise() + b;
        MatrixXf expected = x.array() * st.topRows (c.dim).array();
        if (c.shift)
            expected += st.bottomRows (c.dim);

        // process writes into the FiLM's own buffer, sized for 8 frames, so only the first 5
        // columns are compared.
        film.setMaxBlockSize (8);
        film.process (x, condition, 5);
        EXPECT_LT ((film.getOutput().leftCols (5) - expected).cwiseAbs().maxCoeff(), 1e-5f);
        // The in-place form runs on the top rows of a larger zeroed matrix; the two rows below
        // must stay 0, which shows that only the given block is written.
        MatrixXf inPlace = MatrixXf::Zero (c.dim + 2, 5);
        inPlace.topRows (c.dim) = x;
        film.processInPlace (inPlace.topRows (c.dim), condition, 5);
        EXPECT_LT ((inPlace.topRows (c.dim) - expected).cwiseAbs().maxCoeff(), 1e-5f);
        EXPECT_EQ (inPlace.bottomRows (2).cwiseAbs().maxCoeff(), 0.0f);
    }
}

// Kernel size 1 and dilation 1 reduce the convolution to one affine map, which lets Affine rebuild
// it; the primary activation is Tanh, the secondary is Sigmoid and head1x1 is off.
LayerParams layerParams (int channels, int bottleneck, GatingMode mode)
{
    LayerParams p;
    p.condition_size = 1;
    p.channels = channels;
    p.bottleneck = bottleneck;
    p.kernel_size = 1;
    p.dilation = 1;
    p.activation_config = ActivationConfig (ActivationType::Tanh);
    p.gating_mode = mode;
    p.secondary_activation_config = ActivationConfig (ActivationType::Sigmoid);
    p.head1x1 = Head1x1Params { false, channels, 1 };
    return p;
}

// Reads an out x in matrix in the file's (output, input) order, then optionally a bias.
struct Affine
{
    // Weights are read row by row, output by output, then the biases follow if present; without
    // them the bias stays zero.
    Affine (neural::WeightCursor& cursor, int out, int in, bool withBias)
        : weight (out, in),
          bias (Eigen::VectorXf::Zero (out))
    {
        for (int o = 0; o < out; ++o)
            for (int i = 0; i < in; ++i)
                weight (o, i) = cursor.next();
        if (withBias)
            for (int o = 0; o < out; ++o)
                bias (o) = cursor.next();
    }
    // Multiplies by the weight matrix, then adds the bias to every column.
    MatrixXf operator() (const MatrixXf& x) const { return (weight * x).colwise() + bias; }
    MatrixXf weight;
    Eigen::VectorXf bias;
};

TEST (Layer, ComputesTheResidualAndHeadContributionOfEveryGatingMode)
{
    struct Case
    {
        GatingMode mode;
        bool layer1x1, head1x1;
    };
    const std::vector<Case> cases {
        { GatingMode::NONE, true, false },    { GatingMode::NONE, false, false }, { GatingMode::NONE, true, true },
        { GatingMode::GATED, true, false },   { GatingMode::GATED, false, true }, { GatingMode::BLENDED, true, false },
        { GatingMode::BLENDED, false, true },
    };
    // Three channels and six frames; all seven cases share the same input, condition and weight
    // list.
    const int channels = 3, n = 6;
    const MatrixXf x = randomBlock (channels, n, 7), condition = randomBlock (1, n, 8);
    const auto weights = kerpow::test::randomFloats (200, 9, 0.7f);

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("mode " + std::to_string (static_cast<int> (c.mode)) + (c.layer1x1 ? " layer1x1" : "")
                      + (c.head1x1 ? " head1x1" : ""));
        auto params = layerParams (channels, channels, c.mode);
        params.layer1x1.active = c.layer1x1;
        params.head1x1 = Head1x1Params { c.head1x1, 2, 1 };
        Layer layer (params);
        neural::WeightCursor cursor (weights);
        layer.setWeights (cursor);
        layer.setMaxBlockSize (16);
        layer.process (x, condition, n);

        // The same layer written out, reading the weights in file order.
        neural::WeightCursor reference (weights);
        // The convolution produces gatingRowMultiplier × channels rows: the top channels rows feed
        // the primary activation and any rows below feed the gate.
        const int gatedRows = gatingRowMultiplier (c.mode) * channels;
        // The file order is the convolution weights and bias, the condition mixin without bias,
        // then layer1x1 and head1x1 when they are active.
        const Affine conv (reference, gatedRows, channels, true), mixin (reference, gatedRows, 1, false);
        const MatrixXf pre = conv (x) + mixin (condition);
        const MatrixXf top = pre.topRows (channels).array().tanh();
        const MatrixXf gate = (1.0f + (-pre.bottomRows (gatedRows - channels).array()).exp()).inverse();
        MatrixXf activated = top;
        if (c.mode == GatingMode::GATED)
            activated = top.array() * gate.array();
        if (c.mode == GatingMode::BLENDED)
            activated = gate.array() * top.array() + (1.0f - gate.array()) * pre.topRows (channels).array();
        // Without layer1x1 the activated rows are added to the input directly.
        MatrixXf residual = x + activated;
        if (c.layer1x1)
            residual = x + Affine (reference, channels, channels, true) (activated);
        MatrixXf head = activated;
        if (c.head1x1)
            head = Affine (reference, 2, channels, true) (activated);
        // Equal counts show that the reference read exactly the weights the layer read, in the
        // same order.
        EXPECT_EQ (cursor.consumed(), reference.consumed());

        // Expected to be true only in NONE mode without head1x1.
        EXPECT_EQ (layer.headIsPreActivation(), c.mode == GatingMode::NONE && ! c.head1x1);
        ASSERT_EQ (layer.getHeadRows(), static_cast<int> (head.rows()));
        EXPECT_LT ((layer.getHeadContribution (n) - head).cwiseAbs().maxCoeff(), 1e-5f);
        EXPECT_LT ((layer.getLayerOutput().leftCols (n) - residual).cwiseAbs().maxCoeff(), 1e-5f);
    }
}

// Adding the head contribution while processing gives the bits of processing, then adding it
// afterwards: for the forms the kernels compute whole in one pass and for the nearby forms that
// must not take that pass (each would give a different layer there).
TEST (Layer, AddingTheHeadWhileProcessingGivesTheSameBitsInEveryForm)
{
    // Each case names its channel count and whether isSinglePass should report the fused path;
    // only the plain 8- and 16-channel Tanh layers expect it, and each change listed after them
    // must fall back to the general path.
    struct Case
    {
        const char* name;
        int channels;
        bool singlePass;
        void (*change) (LayerParams&);
    };
    const std::vector<Case> cases {
        { "16 channels", 16, true, [] (LayerParams&) {} },
        { "8 channels", 8, true, [] (LayerParams&) {} },
        { "12 channels", 12, false, [] (LayerParams&) {} },
        { "ReLU", 16, false, [] (LayerParams& p) { p.activation_config = ActivationConfig (ActivationType::ReLU); } },
        { "head1x1", 16, false,
          [] (LayerParams& p) {
              p.head1x1 = Head1x1Params { true, 16, 1 };
          } },
        { "activation post FiLM", 8, false,
          [] (LayerParams& p) {
              p.films[static_cast<size_t> (FiLMStage::activationPost)] = FiLMParams { true, true, 1 };
          } },
        { "depthwise layer1x1", 8, false, [] (LayerParams& p) { p.layer1x1.groups = 8; } },
        { "bottleneck 8 of 16", 16, false, [] (LayerParams& p) { p.bottleneck = 8; } },
    };
    const int n = 37;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto params = layerParams (c.channels, c.channels, GatingMode::NONE);
        // Kernel 3 at dilation 2 reaches 4 frames back, so the second block reads history written
        // by the first.
        params.kernel_size = 3;
        params.dilation = 2;
        c.change (params);
        const auto weights = kerpow::test::randomFloats (2000, 17, 0.4f);
        // Builds two layers from the same weights, so the fused and the split paths each keep
        // their own history.
        const auto make = [&] {
            auto layer = std::make_unique<Layer> (params);
            neural::WeightCursor cursor (weights);
            layer->setWeights (cursor);
            layer->setMaxBlockSize (n);
            return layer;
        };
        const auto together = make(), apart = make();
        EXPECT_EQ (together->isSinglePass(), c.singlePass);
        const int headRows = together->getHeadRows();
        // The head starts non-zero, so the test checks that processAddingHead adds to the existing
        // rows and does not overwrite them.
        const MatrixXf start = randomBlock (headRows, n, 18);
        MatrixXf headTogether = start, headApart = start;
        // Two blocks, so the second reads history the first wrote.
        for (const unsigned block : { 0u, 1u })
        {
            const MatrixXf x = 1.5f * randomBlock (c.channels, n, 19 + block), condition = randomBlock (1, n, 21 + block);
            together->processAddingHead (x, condition, headTogether, n);
            apart->process (x, condition, n);
            headApart += apart->getHeadContribution (n);
            const MatrixXf outTogether = together->getLayerOutput().leftCols (n),
                           outApart = apart->getLayerOutput().leftCols (n);
            // Matrix EXPECT_EQ needs exact equality, so both paths must give identical bits and
            // not just close values.
            EXPECT_EQ (outTogether, outApart) << "block " << block;
            EXPECT_EQ (headTogether, headApart) << "block " << block;
        }
    }
}

TEST (Layer, ConvPreFiLMModulatesWhatTheConvolutionStoresButNotTheResidual)
{
    // One channel; the convolution passes its input through (weight 1) and looks 2 frames back
    // through its first tap; the FiLM scale is a constant 2 (zero weight, bias 2).
    auto params = layerParams (1, 1, GatingMode::NONE);
    // Kernel 2 at dilation 2 with taps 1 then 0 makes the convolution output the value from 2
    // frames back.
    params.kernel_size = 2;
    params.dilation = 2;
    params.activation_config = ActivationConfig (ActivationType::HardTanh); // identity below 1
    // The scale-only conv pre-FiLM has weight 0 and bias 2, so it doubles the convolution input
    // whatever the condition is.
    params.films[static_cast<size_t> (FiLMStage::convPre)] = FiLMParams { true, false, 1 };
    Layer layer (params);
    // conv taps (oldest first) 1, 0; conv bias 0; mixin 0; layer1x1 0, bias 0; FiLM weight 0, bias 2.
    const std::vector<float> weights { 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 2.0f };
    neural::WeightCursor cursor (weights);
    layer.setWeights (cursor);
    // The layer must use all 8 weights and no more.
    ASSERT_TRUE (cursor.atExactEnd());
    layer.setMaxBlockSize (8);

    const MatrixXf x = (MatrixXf (1, 5) << 0.1f, 0.2f, 0.3f, 0.4f, 0.45f).finished();
    const MatrixXf condition = MatrixXf::Ones (1, 5);
    layer.process (x, condition, 5);
    // Each output is twice the input from 2 frames earlier: 2 × 0.1, 2 × 0.2 and 2 × 0.3 give 0.2,
    // 0.4 and 0.6 after two zeros from the empty history.
    const MatrixXf delayedTwice = (MatrixXf (1, 5) << 0.0f, 0.0f, 0.2f, 0.4f, 0.6f).finished();
    EXPECT_LT ((layer.getHeadContribution (5) - delayedTwice).cwiseAbs().maxCoeff(), 1e-6f);
    // The zero layer1x1 adds nothing, so the residual output equals x and the FiLM leaves no trace
    // in it.
    EXPECT_LT ((layer.getLayerOutput().leftCols (5) - x).cwiseAbs().maxCoeff(), 1e-7f);
}

// Layers the kernels compute whole hand their output straight to the next one's history; a chain
// mixing them with general layers (Tanh before, after and between ReLU layers, the last one Tanh)
// gives the bits of its layers run one by one, across blocks that make every history rewind.
TEST (LayerArray, GivesTheBitsOfItsLayersRunOneByOne)
{
    // Layers 2 and 3 use ReLU, so they are expected to take the general path while the Tanh layers
    // around them take the fused one.
    const int channels = 8, block = 16, numLayers = 6;
    std::vector<ActivationConfig> activations (numLayers, ActivationConfig (ActivationType::Tanh));
    activations[2] = activations[3] = ActivationConfig (ActivationType::ReLU);
    const LayerArrayParams params (1, 1, 2, 1, 2, channels, channels, std::vector<int> (numLayers, 3),
                                   { 1, 2, 4, 1, 8, 2 }, activations,
                                   std::vector<GatingMode> (numLayers, GatingMode::NONE), true, 1, 1,
                                   Layer1x1Params { true, 1 }, Head1x1Params { false, channels, 1 },
                                   std::vector<ActivationConfig> (numLayers), {}, {}, {}, {}, {}, {}, {}, {});
    const auto weights = kerpow::test::randomFloats (5000, 23, 0.5f);
    LayerArray array (params);
    neural::WeightCursor arrayWeights (weights);
    array.setWeights (arrayWeights);
    array.setMaxBlockSize (block);

    // The same parts, in the array's weight order, run one by one.
    neural::WeightCursor partWeights (weights);
    // The reference parts are read in the array's weight order: the rechannel without bias, each
    // layer, then the head convolution.
    neural::Conv1x1 rechannel (1, channels, false, 1);
    rechannel.setWeights (partWeights);
    std::vector<std::unique_ptr<Layer>> layers;
    for (int i = 0; i < numLayers; ++i)
    {
        layers.push_back (std::make_unique<Layer> (LayerParams::fromArray (params, i)));
        layers.back()->setWeights (partWeights);
        layers.back()->setMaxBlockSize (block);
        EXPECT_EQ (layers.back()->isSinglePass(), i != 2 && i != 3) << "layer " << i;
    }
    neural::Conv1D head (channels, 2, 2, true, 1, 1);
    head.setWeights (partWeights);
    head.setMaxBlockSize (block);
    rechannel.setMaxBlockSize (block);
    // Equal counts show that the parts used exactly the array's weights in the same order.
    ASSERT_EQ (partWeights.consumed(), arrayWeights.consumed());

    for (unsigned b = 0; b < 12; ++b)
    {
        // Every third block has only 5 frames, so the histories are read across blocks of
        // different lengths.
        const int n = b % 3 == 2 ? 5 : block; // short blocks too
        const MatrixXf x = randomBlock (1, n, 30 + b), condition = randomBlock (1, n, 60 + b);
        // The reference head sum starts at zero each block, so the array's accumulated head inputs
        // are cleared before each block to match.
        array.clearHeadInputs (n);
        array.process (x, condition, n);

        rechannel.process (x, n);
        MatrixXf residual = rechannel.getOutput().leftCols (n);
        MatrixXf headSum = MatrixXf::Zero (channels, n);
        for (auto& layer : layers)
        {
            // Each layer takes the previous layer's output as its input, while its head
            // contribution is summed separately.
            layer->process (residual, condition, n);
            headSum += layer->getHeadContribution (n);
            residual = layer->getLayerOutput().leftCols (n);
        }
        head.process (headSum, n);

        const MatrixXf arrayOut = array.getArrayOutput().leftCols (n), headOut = array.getHeadOutput().leftCols (n);
        // ASSERT stops at the first block whose bits differ, since later blocks would only repeat
        // the mismatch.
        ASSERT_EQ (arrayOut, residual) << "block " << b;
        ASSERT_EQ (headOut, head.getOutput().leftCols (n)) << "block " << b;
    }
}

TEST (LayerArray, ReadsWeightsInFileOrderAndReachesBackOverItsDilations)
{
    // Ten layers of 16 channels, layer1x1, no head1x1, no FiLM, a 1x1 head to 8 rows without bias.
    const std::vector<int> dilations { 1, 2, 4, 8, 16, 32, 64, 128, 256, 512 };
    const LayerArrayParams params (1, 1, 8, 1, 1, 16, 16, std::vector<int> (10, 3), dilations,
                                   std::vector<ActivationConfig> (10, ActivationConfig (ActivationType::Tanh)),
                                   std::vector<GatingMode> (10, GatingMode::NONE), false, 1, 1,
                                   Layer1x1Params { true, 1 }, Head1x1Params { false, 16, 1 },
                                   std::vector<ActivationConfig> (10), {}, {}, {}, {}, {}, {}, {}, {});
    LayerArray array (params);
    const auto weights = kerpow::test::randomFloats (20000, 1, 0.1f);
    neural::WeightCursor cursor (weights);
    array.setWeights (cursor);
    // Rechannel 16, then per layer 784 = 16 × 16 × 3 weights + 16 biases, 16 for the mixin and 272
    // = 256 + 16 for layer1x1, and finally a head of 16 × 8 = 128, which gives 10864.
    EXPECT_EQ (cursor.consumed(), 16u + 10u * (784u + 16u + 272u) + 128u);
    EXPECT_EQ (cursor.consumed(), 10864u);
    EXPECT_EQ (array.getHeadInputChannels(), 16);
    // Each kernel-3 layer reaches back 2 × its dilation, and the dilations sum to 1023, giving
    // 2046.
    EXPECT_EQ (array.getReceptiveExtent(), 2 * 1023);
}

} // namespace
