/*
 * Tests the neural activations: shared default instances fetched by name, parseActivationConfig
 * reading a JSON string or object into an ActivationConfig, and makeActivation building an
 * instance from it. Each instance works in three forms: apply over a flat float array, applyBlock
 * on an Eigen view, and applyMatrix on a matrix with one PReLU slope per row. The tests check
 * values against formulas and sample points, which parameters and defaults come out of each
 * description, when the shared instance is reused, the exact error messages, and that applying
 * never allocates.
 */
#include "neural/Activations.h"

#include "tests/neural/ThrownMessage.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using namespace neural::activations;
using kerpow::test::endsWith;
using kerpow::test::thrownMessage;
using nlohmann::json;

std::shared_ptr<Activation> fromJson (const json& description)
{
    // Parsing runs before making, so a bad description throws before any instance is built.
    return makeActivation (parseActivationConfig (description));
}

float applyOne (const Activation& activation, float x)
{
    // `x` is a copy, so the activation runs in place over a one-element array and the result is
    // returned.
    activation.apply (&x, 1);
    return x;
}

struct Point
{
    const char* name;
    // A tolerance of zero makes EXPECT_NEAR demand an exact result.
    float x, expected, tolerance;
};

TEST (Activations, DefaultInstancesComputeTheirFunctions)
{
    // clang-format off
    const std::vector<Point> points {
        { "Tanh", 0.5f, 0.46211716f, 2e-6f },    { "Tanh", -3.0f, -0.99505475f, 2e-6f },
        { "Hardtanh", 2.0f, 1.0f, 0.0f },        { "Hardtanh", -0.3f, -0.3f, 0.0f },
        { "Hardtanh", -7.0f, -1.0f, 0.0f },      { "Fasttanh", 0.0f, 0.0f, 0.0f },
        { "Fasttanh", 1.0f, 0.7618435f, 1e-6f }, { "Fasttanh", -2.0f, -0.9637174f, 1e-6f },
        { "ReLU", -2.0f, 0.0f, 0.0f },           { "ReLU", 0.0f, 0.0f, 0.0f },
        { "ReLU", 1.5f, 1.5f, 0.0f },            { "LeakyReLU", -1.0f, -0.01f, 1e-9f },
        { "LeakyReLU", 2.0f, 2.0f, 0.0f },       { "PReLU", -2.0f, -0.02f, 1e-9f },
        { "Sigmoid", 0.0f, 0.5f, 1e-7f },        { "Sigmoid", 2.0f, 0.88079708f, 1e-6f },
        { "SiLU", 1.0f, 0.73105858f, 1e-6f },    { "SiLU", -3.0f, -0.14227762f, 1e-6f },
        { "Hardswish", -3.0f, 0.0f, 0.0f },      { "Hardswish", -4.0f, 0.0f, 0.0f },
        { "Hardswish", 3.0f, 3.0f, 0.0f },       { "Hardswish", 1.0f, 0.6666667f, 0.0f },
        { "LeakyHardtanh", 2.0f, 1.01f, 1e-6f }, { "LeakyHardtanh", -2.0f, -1.01f, 1e-6f },
        { "LeakyHardtanh", 0.5f, 0.5f, 0.0f },   { "Softsign", 1.0f, 0.5f, 0.0f },
        { "Softsign", -3.0f, -0.75f, 0.0f },
    };
    // clang-format on
    for (const auto& p : points)
    {
        // The defaults follow from the table. LeakyReLU of -1 giving -0.01 and PReLU of -2 giving
        // -0.02 mean a slope of 0.01. LeakyHardtanh of 2 gives 1 + 0.01 × (2 - 1) = 1.01.
        // Hardswish of 1 gives 1 × 4 / 6.
        const auto activation = getSharedActivation (p.name);
        ASSERT_NE (activation, nullptr) << p.name;
        EXPECT_NEAR (applyOne (*activation, p.x), p.expected, p.tolerance) << p.name << " of " << p.x;
    }
}

TEST (Activations, FastTanhIsOdd)
{
    const auto fastTanh = getSharedActivation ("Fasttanh");
    // Compared exactly, so the negative side must mirror the positive one bit for bit.
    for (const float x : { 0.1f, 0.7f, 1.3f, 4.0f, 25.0f })
        EXPECT_EQ (applyOne (*fastTanh, -x), -applyOne (*fastTanh, x)) << x;
}

// The loops run several floats at a time; every position, tail included, must match the scalar formula.
TEST (Activations, LongArraysMatchTheScalarFormulaAtEveryPosition)
{
    const std::vector<std::pair<const char*, double (*) (double)>> formulas {
        { "Tanh", [] (double x) { return std::tanh (x); } },
        { "Sigmoid", [] (double x) { return 1.0 / (1.0 + std::exp (-x)); } },
        { "SiLU", [] (double x) { return x / (1.0 + std::exp (-x)); } },
        { "Softsign", [] (double x) { return x / (1.0 + std::fabs (x)); } },
        { "ReLU", [] (double x) { return x > 0.0 ? x : 0.0; } },
    };
    std::vector<float> inputs;
    // The 37 inputs run from -9 to 9 in steps of 0.5. Since 37 is not a multiple of 2, 4 or 8, any
    // wider loop leaves a tail to handle.
    for (int i = 0; i < 37; ++i)
        inputs.push_back (-9.0f + 0.5f * static_cast<float> (i));

    for (const auto& [name, formula] : formulas)
    {
        std::vector<float> values = inputs;
        getSharedActivation (name)->apply (values.data(), static_cast<Eigen::Index> (values.size()));
        for (size_t i = 0; i < values.size(); ++i)
            EXPECT_NEAR (values[i], formula (inputs[i]), 2e-6) << name << " of " << inputs[i];
    }
}

TEST (Activations, ApplyBlockOnAStridedViewTouchesOnlyThatView)
{
    Eigen::MatrixXf block = Eigen::MatrixXf::Constant (4, 3, -2.0f);
    // In the column-major 4×3 matrix, the top-left 2×2 view is strided: two floats per column,
    // four apart. Elements around it must keep their -2.
    getSharedActivation ("ReLU")->applyBlock (block.topRows (2).leftCols (2));
    EXPECT_EQ (block.topLeftCorner (2, 2), Eigen::MatrixXf::Zero (2, 2));
    EXPECT_EQ (block.bottomRows (2), Eigen::MatrixXf::Constant (2, 3, -2.0f));
    EXPECT_EQ (block.col (2), Eigen::VectorXf::Constant (4, -2.0f));
}

TEST (Activations, PReLUFlatFormCyclesSlopesAndMatrixFormUsesOneSlopePerRow)
{
    const auto prelu = fromJson ({ { "type", "PReLU" }, { "negative_slopes", { 0.1, 0.2 } } });

    std::vector<float> flat { -1.0f, -1.0f, -1.0f, 4.0f };
    // The flat form cycles the slopes by position: index 0 uses 0.1, index 1 uses 0.2, index 2
    // uses 0.1 again. The positive 4 passes unchanged.
    prelu->apply (flat.data(), 4);
    EXPECT_EQ (flat, (std::vector<float> { -0.1f, -0.2f, -0.1f, 4.0f }));

    Eigen::MatrixXf matrix = Eigen::MatrixXf::Constant (2, 2, -1.0f);
    // The matrix form uses slope r modulo the slope count for every element of row r.
    prelu->applyMatrix (matrix);
    EXPECT_EQ (matrix.row (0), Eigen::RowVector2f (-0.1f, -0.1f));
    EXPECT_EQ (matrix.row (1), Eigen::RowVector2f (-0.2f, -0.2f));

    // A three-row matrix has more rows than slopes: the row pattern wraps around.
    Eigen::MatrixXf tall = Eigen::MatrixXf::Constant (3, 1, -1.0f);
    prelu->applyMatrix (tall);
    EXPECT_EQ (tall, Eigen::Vector3f (-0.1f, -0.2f, -0.1f));
}

TEST (ActivationConfig, NamesAreExactAndBothLeakyHardTanhSpellingsWork)
{
    EXPECT_EQ (parseActivationConfig ("SiLU").type, ActivationType::SiLU);
    EXPECT_EQ (parseActivationConfig ("Fasttanh").type, ActivationType::FastTanh);
    // The enum's numeric values are pinned for LeakyHardTanh and Softsign.
    EXPECT_EQ (static_cast<int> (ActivationType::LeakyHardTanh), 9);
    EXPECT_EQ (static_cast<int> (ActivationType::Softsign), 10);

    for (const char* spelling : { "LeakyHardTanh", "LeakyHardtanh" })
    {
        const auto config = parseActivationConfig (spelling);
        EXPECT_EQ (config.type, ActivationType::LeakyHardTanh) << spelling;
        // The cast checks the concrete type, which exposes the parameters. Both spellings give min
        // -1, max 1 and slopes of 0.01.
        const auto made = std::dynamic_pointer_cast<ActivationLeakyHardTanh> (makeActivation (config));
        ASSERT_NE (made, nullptr) << spelling;
        EXPECT_EQ (made->getMinVal(), -1.0f);
        EXPECT_EQ (made->getMaxVal(), 1.0f);
        EXPECT_EQ (made->getMinSlope(), 0.01f);
        EXPECT_EQ (made->getMaxSlope(), 0.01f);
    }
}

TEST (ActivationConfig, ParameterlessDescriptionsShareTheDefaultInstance)
{
    for (const char* name : { "Tanh", "Sigmoid", "LeakyReLU", "Softsign" })
    {
        // A plain string always yields the shared instance itself. The object form does too for
        // each name except LeakyReLU, whose object form gets an instance of its own.
        EXPECT_EQ (fromJson (name).get(), getSharedActivation (name).get()) << name;
        EXPECT_EQ (fromJson ({ { "type", name }, { "unrelated", 1 } }).get() == getSharedActivation (name).get(),
                   std::string (name) != "LeakyReLU")
            << name << " as an object";
    }
    // PReLU and leaky hard tanh always get their own instance.
    EXPECT_NE (fromJson ("PReLU").get(), getSharedActivation ("PReLU").get());
    EXPECT_NE (fromJson ("LeakyHardtanh").get(), getSharedActivation ("LeakyHardtanh").get());
}

TEST (ActivationConfig, ObjectParametersAndTheirDefaults)
{
    const auto leakyDefault = parseActivationConfig ({ { "type", "LeakyReLU" } });
    ASSERT_TRUE (leakyDefault.negativeSlope.has_value());
    EXPECT_EQ (*leakyDefault.negativeSlope, 0.01f);
    // With slope 0.2, -1 becomes -0.2.
    EXPECT_NEAR (applyOne (*fromJson ({ { "type", "LeakyReLU" }, { "negative_slope", 0.2 } }), -1.0f), -0.2f, 1e-7f);

    // When both keys are given, the single "negative_slope" is kept and "negative_slopes" is
    // dropped. The resulting PReLU then has just the one slope.
    const auto preluBoth = parseActivationConfig (
        { { "type", "PReLU" }, { "negative_slope", 0.1 }, { "negative_slopes", { 0.2, 0.3 } } });
    EXPECT_EQ (preluBoth.negativeSlope, 0.1f);
    EXPECT_FALSE (preluBoth.negativeSlopes.has_value());
    const auto single = std::dynamic_pointer_cast<ActivationPReLU> (makeActivation (preluBoth));
    ASSERT_NE (single, nullptr);
    EXPECT_EQ (single->getSlopes(), std::vector<float> { 0.1f });

    // Only min_val and max_slope are set, and the rest keep their defaults. 3 is above max 1, so
    // it gives 1 + 0.5 × (3 - 1) = 2.
    const auto custom = std::dynamic_pointer_cast<ActivationLeakyHardTanh> (
        fromJson ({ { "type", "LeakyHardtanh" }, { "min_val", -2 }, { "max_slope", 0.5 } }));
    ASSERT_NE (custom, nullptr);
    EXPECT_EQ (custom->getMinVal(), -2.0f);
    EXPECT_EQ (custom->getMaxVal(), 1.0f);
    EXPECT_EQ (custom->getMinSlope(), 0.01f);
    EXPECT_EQ (custom->getMaxSlope(), 0.5f);
    EXPECT_NEAR (applyOne (*custom, 3.0f), 2.0f, 1e-6f);

    const ActivationConfig fromType (ActivationType::PReLU);
    // Built from the type alone, every optional parameter stays empty.
    EXPECT_FALSE (fromType.negativeSlope || fromType.negativeSlopes || fromType.minVal || fromType.maxSlope);
}

TEST (ActivationConfig, RejectsBadDescriptions)
{
    struct Case
    {
        json description;
        std::string message;
    };
    // These messages are compared whole. "leakyrelu" shows that names are case-sensitive.
    const std::vector<Case> runtimeErrors {
        { "leakyrelu", "Unknown activation type: leakyrelu" },
        { { { "type", "Swish" } }, "Unknown activation type: Swish" },
        { 3, "Invalid activation config: expected string or object" },
        { json::array ({ "Tanh" }), "Invalid activation config: expected string or object" },
        { nullptr, "Invalid activation config: expected string or object" },
        { true, "Invalid activation config: expected string or object" },
        { { { "negative_slope", 0.1 } }, "Invalid activation config: object has no \"type\"" },
        { { { "type", "PReLU" }, { "negative_slopes", json::array() } },
          "Invalid activation config: PReLU \"negative_slopes\" must not be empty" },
    };
    for (const auto& c : runtimeErrors)
        EXPECT_EQ (thrownMessage<std::runtime_error> ([&] { parseActivationConfig (c.description); }), c.message)
            << c.description.dump();

    const std::vector<Case> typeErrors {
        { { { "type", 5 } }, "type must be string, but is number" },
        { { { "type", "PReLU" }, { "negative_slopes", "0.1" } }, "type must be array, but is string" },
        { { { "type", "LeakyReLU" }, { "negative_slope", "steep" } }, "type must be number, but is string" },
    };
    for (const auto& c : typeErrors)
    {
        // nlohmann's type_error messages begin with an exception id, so only the ending is
        // compared.
        const auto message = thrownMessage<json::type_error> ([&] { parseActivationConfig (c.description); });
        EXPECT_TRUE (endsWith (message, c.message)) << c.description.dump() << ": " << message;
    }
}

TEST (Activations, ApplyDoesNotAllocate)
{
    std::vector<std::shared_ptr<Activation>> all;
    for (const char* name : { "Tanh", "Hardtanh", "Fasttanh", "ReLU", "LeakyReLU", "PReLU", "Sigmoid", "SiLU",
                              "Hardswish", "LeakyHardtanh", "Softsign" })
        all.push_back (getSharedActivation (name));
    // This PReLU has three slopes, so the cycling paths run too.
    all.push_back (fromJson ({ { "type", "PReLU" }, { "negative_slopes", { 0.1, 0.2, 0.3 } } }));
    Eigen::MatrixXf block = Eigen::MatrixXf::Random (16, 256);

    // Every instance was made before the counter began, so only allocations made while applying
    // are counted.
    const kerpow::test::AllocationCounter allocations;
    for (const auto& activation : all)
    {
        // The flat form covers all 4096 floats of the matrix.
        activation->apply (block.data(), block.size());
        // Contiguous columns go through applyBlock, and a strided three-row view goes through
        // applyMatrix on the next line.
        activation->applyBlock (block.leftCols (100));
        activation->applyMatrix (block.topRows (3));
    }
    EXPECT_EQ (allocations.count(), 0);
}
} // namespace
