/*
 * Implements the element-wise activations and turns a model file's activation description into an
 * object. Most kinds hand their floats to the dispatched kernel for their function; PReLU applies
 * its per-position slopes here, and the base block forms reduce a view to flat apply calls. A
 * description goes through parseActivationConfig, then makeActivation. That returns either a
 * process-wide default from an array indexed by ActivationType or a new instance carrying the
 * parameters.
 */
#include "neural/Activations.h"

#include "neural/dispatch/Dispatch.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <unordered_map>

namespace neural::activations
{

namespace
{
// Runs an activation's flat form over a view: one call when the columns are contiguous, one call
// per column when the view is a strided part of a taller matrix.
void applyFlat (const Activation& activation, BlockView block) noexcept
{
    // An outer stride equal to the row count means the columns follow one another without gaps: an
    // 8 x 4 block of an 8-row matrix is one call over 32 floats, while the same view into a 16-row
    // matrix takes four calls of 8.
    if (block.outerStride() == block.rows())
    {
        activation.apply (block.data(), block.size());
        return;
    }
    for (Eigen::Index c = 0; c < block.cols(); ++c)
        activation.apply (block.col (c).data(), block.rows());
}

// One slope per position of a repeating pattern of slopes.size() floats, starting at slope 0.
void applySlopesCyclically (float* data, Eigen::Index count, const std::vector<float>& slopes) noexcept
{
    // With three slopes and seven floats the runs are 3, 3 and 1, each starting again at slope 0;
    // any value not above zero, zero included, is multiplied by its slope.
    const auto period = static_cast<Eigen::Index> (slopes.size());
    for (Eigen::Index start = 0; start < count; start += period)
    {
        const Eigen::Index run = std::min (period, count - start);
        float* x = data + start;
        for (Eigen::Index k = 0; k < run; ++k)
            x[k] = x[k] > 0.0f ? x[k] : x[k] * slopes[static_cast<size_t> (k)];
    }
}
} // namespace

void Activation::applyBlock (BlockView block) const noexcept
{
    applyFlat (*this, block);
}

void Activation::applyBlockAdding (BlockView block, BlockView sum) const noexcept
{
    applyBlock (block);
    sum += block;
}

void Activation::applyMatrix (BlockView matrix) const noexcept
{
    applyFlat (*this, matrix);
}

// The element-wise functions run the kernels of the instruction set level chosen at load
// (neural/dispatch); PReLU's per-position slopes stay here.

void ActivationTanh::apply (float* data, Eigen::Index count) const noexcept
{
    dispatch::kernels().tanh (data, count);
}

// Either path leaves the block activated and its values added to sum; the fused call needs both
// views contiguous with matching heights, so that one flat index walks both.
void ActivationTanh::applyBlockAdding (BlockView block, BlockView sum) const noexcept
{
    // One pass when both are whole columns of the same height, as a layer's blocks are.
    if (block.outerStride() == block.rows() && sum.outerStride() == sum.rows() && sum.rows() == block.rows())
        dispatch::kernels().tanhAdding (block.data(), block.size(), sum.data());
    else
        Activation::applyBlockAdding (block, sum);
}

void ActivationHardTanh::apply (float* data, Eigen::Index count) const noexcept
{
    dispatch::kernels().hardTanh (data, count);
}

void ActivationFastTanh::apply (float* data, Eigen::Index count) const noexcept
{
    dispatch::kernels().fastTanh (data, count);
}

void ActivationReLU::apply (float* data, Eigen::Index count) const noexcept
{
    dispatch::kernels().relu (data, count);
}

void ActivationLeakyReLU::apply (float* data, Eigen::Index count) const noexcept
{
    dispatch::kernels().leakyRelu (data, count, slope);
}

ActivationPReLU::ActivationPReLU (std::vector<float> negativeSlopes) : slopes (std::move (negativeSlopes))
{
    // An empty list is refused because the cyclic application advances by the list's length, and a
    // period of zero would never advance.
    if (slopes.empty())
        throw std::invalid_argument ("PReLU needs at least one negative slope");
}

void ActivationPReLU::apply (float* data, Eigen::Index count) const noexcept
{
    applySlopesCyclically (data, count, slopes);
}

void ActivationPReLU::applyMatrix (BlockView matrix) const noexcept
{
    // Row r takes slope r; the pattern restarts at every column (wrapping when rows > slopes).
    for (Eigen::Index c = 0; c < matrix.cols(); ++c)
        applySlopesCyclically (matrix.col (c).data(), matrix.rows(), slopes);
}

void ActivationSigmoid::apply (float* data, Eigen::Index count) const noexcept
{
    dispatch::kernels().sigmoid (data, count);
}

void ActivationSwish::apply (float* data, Eigen::Index count) const noexcept
{
    dispatch::kernels().silu (data, count);
}

void ActivationHardSwish::apply (float* data, Eigen::Index count) const noexcept
{
    dispatch::kernels().hardSwish (data, count);
}

void ActivationLeakyHardTanh::apply (float* data, Eigen::Index count) const noexcept
{
    dispatch::kernels().leakyHardTanh (data, count, minVal, maxVal, minSlope, maxSlope);
}

void ActivationSoftsign::apply (float* data, Eigen::Index count) const noexcept
{
    dispatch::kernels().softsign (data, count);
}

namespace
{
// Must equal the number of ActivationType values; makeActivation relies on it to reject
// out-of-range types before indexing the array.
constexpr size_t numTypes = 11;

// The default instance of each kind, indexed by ActivationType; they live until process exit.
const std::array<std::shared_ptr<Activation>, numTypes>& defaultInstances()
{
    static ActivationTanh tanh;
    static ActivationHardTanh hardTanh;
    static ActivationFastTanh fastTanh;
    static ActivationReLU relu;
    static ActivationLeakyReLU leakyRelu (0.01f);
    static ActivationPReLU prelu ({ 0.01f });
    static ActivationSigmoid sigmoid;
    static ActivationSwish swish;
    static ActivationHardSwish hardSwish;
    static ActivationLeakyHardTanh leakyHardTanh (-1.0f, 1.0f, 0.01f, 0.01f);
    static ActivationSoftsign softsign;

    // The order must follow the ActivationType values, since defaultInstance indexes this array by
    // the type's integer; these pointers delete nothing when their last copy goes.
    static const std::array<std::shared_ptr<Activation>, numTypes> instances {
        make_singleton_ptr (tanh),          make_singleton_ptr (hardTanh),  make_singleton_ptr (fastTanh),
        make_singleton_ptr (relu),          make_singleton_ptr (leakyRelu), make_singleton_ptr (prelu),
        make_singleton_ptr (sigmoid),       make_singleton_ptr (swish),     make_singleton_ptr (hardSwish),
        make_singleton_ptr (leakyHardTanh), make_singleton_ptr (softsign),
    };
    return instances;
}

const std::shared_ptr<Activation>& defaultInstance (ActivationType type)
{
    return defaultInstances()[static_cast<size_t> (type)];
}

// Model-file names, matched exactly; leaky hard tanh has two accepted spellings.
const std::unordered_map<std::string, ActivationType>& typesByName()
{
    // Twelve names map to eleven types; a name that differs only in case, such as "tanh", is not
    // found.
    static const std::unordered_map<std::string, ActivationType> table {
        { "Tanh", ActivationType::Tanh },
        { "Hardtanh", ActivationType::HardTanh },
        { "Fasttanh", ActivationType::FastTanh },
        { "ReLU", ActivationType::ReLU },
        { "LeakyReLU", ActivationType::LeakyReLU },
        { "PReLU", ActivationType::PReLU },
        { "Sigmoid", ActivationType::Sigmoid },
        { "SiLU", ActivationType::SiLU },
        { "Hardswish", ActivationType::HardSwish },
        { "LeakyHardtanh", ActivationType::LeakyHardTanh },
        { "LeakyHardTanh", ActivationType::LeakyHardTanh },
        { "Softsign", ActivationType::Softsign },
    };
    return table;
}

ActivationType typeFromName (const std::string& name)
{
    const auto& table = typesByName();
    const auto found = table.find (name);
    // Unlike getSharedActivation, which returns nullptr, this treats an unknown name as an error,
    // so a model file with a misspelt activation fails to parse.
    if (found == table.end())
        throw std::runtime_error ("Unknown activation type: " + name);
    return found->second;
}
} // namespace

// The alias check comes first because the table would otherwise find the alias and return the
// leaky hard tanh default; "LeakyHardtanh" still returns it.
std::shared_ptr<Activation> getSharedActivation (const std::string& name)
{
    // The second leaky hard tanh spelling is a parse alias only, not a registered instance.
    if (name == "LeakyHardTanh")
        return nullptr;
    const auto& table = typesByName();
    const auto found = table.find (name);
    return found == table.end() ? nullptr : defaultInstance (found->second);
}

ActivationConfig parseActivationConfig (const nlohmann::json& config)
{
    // A bare name leaves every parameter empty, so makeActivation can hand back the shared default
    // for leaky ReLU and the parameterless kinds.
    if (config.is_string())
        return ActivationConfig (typeFromName (config.get<std::string>()));

    if (! config.is_object())
        throw std::runtime_error ("Invalid activation config: expected string or object");

    if (! config.contains ("type"))
        throw std::runtime_error ("Invalid activation config: object has no \"type\"");

    // A non-string "type" makes the JSON library throw its own type error instead of the messages
    // above.
    ActivationConfig result (typeFromName (config.at ("type").get<std::string>()));
    // Only three types take parameters; the others are complete with their type.
    if (result.type == ActivationType::PReLU)
    {
        // "negative_slope" wins when both keys are present; with neither key, both fields stay
        // empty and makeActivation falls back to a single slope of 0.01.
        if (config.contains ("negative_slope"))
        {
            result.negativeSlope = config.at ("negative_slope").get<float>();
        }
        else if (config.contains ("negative_slopes"))
        {
            result.negativeSlopes = config.at ("negative_slopes").get<std::vector<float>>();
            if (result.negativeSlopes->empty())
                throw std::runtime_error ("Invalid activation config: PReLU \"negative_slopes\" must not be empty");
        }
    }
    else if (result.type == ActivationType::LeakyReLU)
    {
        // value() always fills the field, so an object-form leaky ReLU gets its own instance even
        // when it states the default 0.01.
        result.negativeSlope = config.value ("negative_slope", 0.01f);
    }
    else if (result.type == ActivationType::LeakyHardTanh)
    {
        result.minVal = config.value ("min_val", -1.0f);
        result.maxVal = config.value ("max_val", 1.0f);
        result.minSlope = config.value ("min_slope", 0.01f);
        result.maxSlope = config.value ("max_slope", 0.01f);
    }
    return result;
}

std::shared_ptr<Activation> makeActivation (const ActivationConfig& config)
{
    switch (config.type)
    {
        case ActivationType::LeakyReLU:
            // A slope set by the parser, even 0.01, builds a new instance; only an empty field
            // returns the shared default.
            if (config.negativeSlope)
                return std::make_shared<ActivationLeakyReLU> (*config.negativeSlope);
            return defaultInstance (config.type);

        // PReLU always gets a new instance: the slope list if one is given, otherwise a
        // one-element list from negativeSlope or 0.01; a list set directly but empty makes the
        // constructor throw.
        case ActivationType::PReLU:
            if (config.negativeSlopes)
                return std::make_shared<ActivationPReLU> (*config.negativeSlopes);
            return std::make_shared<ActivationPReLU> (std::vector<float> { config.negativeSlope.value_or (0.01f) });

        case ActivationType::LeakyHardTanh:
            return std::make_shared<ActivationLeakyHardTanh> (
                config.minVal.value_or (-1.0f), config.maxVal.value_or (1.0f), config.minSlope.value_or (0.01f),
                config.maxSlope.value_or (0.01f));

        case ActivationType::Tanh:
        case ActivationType::HardTanh:
        case ActivationType::FastTanh:
        case ActivationType::ReLU:
        case ActivationType::Sigmoid:
        case ActivationType::SiLU:
        case ActivationType::HardSwish:
        case ActivationType::Softsign:
        default: // a value outside the enumeration gives no activation
            // The range check runs before indexing, so any cast integer outside 0..10 gives
            // nullptr; negative values are included, since they convert to huge unsigned values.
            if (static_cast<size_t> (config.type) >= numTypes)
                return nullptr;
            return defaultInstance (config.type);
    }
}

} // namespace neural::activations
