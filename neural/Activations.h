#pragma once

#include "neural/BlockMatrix.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace neural::activations
{

/** The activation kinds. The index values are part of the contract: other code defaults by index. */
enum class ActivationType : int
{
    Tanh = 0,
    HardTanh = 1,
    FastTanh = 2,
    ReLU = 3,
    LeakyReLU = 4,
    PReLU = 5,
    Sigmoid = 6,
    SiLU = 7,
    HardSwish = 8,
    LeakyHardTanh = 9,
    Softsign = 10,
};

/** A parsed activation description. Made from a type alone every optional field stays empty
    (the default-constructed description is Tanh). */
struct ActivationConfig
{
    ActivationConfig() = default;
    ActivationConfig (ActivationType activationType) : type (activationType) {}

    ActivationType type = ActivationType::Tanh;
    std::optional<float> negativeSlope;
    std::optional<std::vector<float>> negativeSlopes;
    std::optional<float> minVal;
    std::optional<float> maxVal;
    std::optional<float> minSlope;
    std::optional<float> maxSlope;
};

/**
 * An element-wise nonlinear function applied in place. Objects hold only their parameters, so one
 * instance may be applied by any number of models and threads at once. All `apply*` calls run on
 * the audio thread and never allocate.
 */
class Activation
{
public:
    virtual ~Activation() = default;

    /** Replaces each of the count floats at data by the function's value. */
    virtual void apply (float* data, Eigen::Index count) const noexcept = 0;

    /** `apply` over the rows x cols floats of the leading columns of a block (contiguous when the
        view spans all rows; a strided view is processed column by column). */
    virtual void applyBlock (BlockView block) const noexcept;

    /** `applyBlock`, then each result added to the float at the same row and column of sum (which
        has the block's shape and does not overlap it). */
    virtual void applyBlockAdding (BlockView block, BlockView sum) const noexcept;

    /** Same as `applyBlock` except for PReLU, which uses one slope per row. Used on whole matrices
        and single columns. */
    virtual void applyMatrix (BlockView matrix) const noexcept;
};

class ActivationTanh : public Activation
{
public:
    void apply (float* data, Eigen::Index count) const noexcept override;
    void applyBlockAdding (BlockView block, BlockView sum) const noexcept override;
};

/** x limited to [-1, 1]. */
class ActivationHardTanh : public Activation
{
public:
    void apply (float* data, Eigen::Index count) const noexcept override;
};

/** A cheap rational approximation of tanh; odd, and exactly 0 at 0. */
class ActivationFastTanh : public Activation
{
public:
    void apply (float* data, Eigen::Index count) const noexcept override;
};

class ActivationReLU : public Activation
{
public:
    void apply (float* data, Eigen::Index count) const noexcept override;
};

class ActivationLeakyReLU : public Activation
{
public:
    explicit ActivationLeakyReLU (float negativeSlope = 0.01f) : slope (negativeSlope) {}
    void apply (float* data, Eigen::Index count) const noexcept override;
    float getSlope() const noexcept { return slope; }

private:
    float slope;
};

/** Leaky ReLU with its own slope list. The flat forms use slope k modulo the slope count for the
    float at flat position k; `applyMatrix` uses slope r for row r (wrapping around when the matrix
    has more rows than slopes). */
class ActivationPReLU : public Activation
{
public:
    /** Throws std::invalid_argument when slopes is empty. Allocates. */
    explicit ActivationPReLU (std::vector<float> slopes);
    void apply (float* data, Eigen::Index count) const noexcept override;
    void applyMatrix (BlockView matrix) const noexcept override;
    const std::vector<float>& getSlopes() const noexcept { return slopes; }

private:
    std::vector<float> slopes;
};

class ActivationSigmoid : public Activation
{
public:
    void apply (float* data, Eigen::Index count) const noexcept override;
};

/** SiLU: x * sigmoid(x). */
class ActivationSwish : public Activation
{
public:
    void apply (float* data, Eigen::Index count) const noexcept override;
};

class ActivationHardSwish : public Activation
{
public:
    void apply (float* data, Eigen::Index count) const noexcept override;
};

/** Identity on [minVal, maxVal], straight lines of slope minSlope / maxSlope outside it. */
class ActivationLeakyHardTanh : public Activation
{
public:
    ActivationLeakyHardTanh (float lowest = -1.0f, float highest = 1.0f, float slopeBelow = 0.01f,
                             float slopeAbove = 0.01f)
        : minVal (lowest),
          maxVal (highest),
          minSlope (slopeBelow),
          maxSlope (slopeAbove)
    {}
    void apply (float* data, Eigen::Index count) const noexcept override;
    float getMinVal() const noexcept { return minVal; }
    float getMaxVal() const noexcept { return maxVal; }
    float getMinSlope() const noexcept { return minSlope; }
    float getMaxSlope() const noexcept { return maxSlope; }

private:
    float minVal, maxVal, minSlope, maxSlope;
};

/** x / (1 + |x|). */
class ActivationSoftsign : public Activation
{
public:
    void apply (float* data, Eigen::Index count) const noexcept override;
};

/** Wraps a static activation object in a shared pointer that does not own it. */
template <typename T>
std::shared_ptr<Activation> make_singleton_ptr (T& object)
{
    return std::shared_ptr<Activation> (&object, [] (Activation*) {});
}

/** The process-wide default instance registered under a model-file name ("Tanh", "LeakyReLU",
    "PReLU", ...), or nullptr for a name without one. Defaults: leaky ReLU slope 0.01, PReLU one
    slope 0.01, leaky hard tanh -1, 1, 0.01, 0.01. */
std::shared_ptr<Activation> getSharedActivation (const std::string& name);

/** Parses a bare name or an object with "type" and parameters. Throws std::runtime_error
    "Unknown activation type: <name>", "Invalid activation config: expected string or object",
    or for a "type"-less object or an empty "negative_slopes" array; the JSON library's type errors
    propagate. Loading thread; allocates. */
ActivationConfig parseActivationConfig (const nlohmann::json& config);

/** The activation object for a description: the shared default instance where the description
    carries no parameters, a new owned instance otherwise; nullptr only for a type value outside the
    enumeration. Throws std::invalid_argument for a PReLU slope list that is set but empty.
    Loading thread; allocates. */
std::shared_ptr<Activation> makeActivation (const ActivationConfig& config);

} // namespace neural::activations
