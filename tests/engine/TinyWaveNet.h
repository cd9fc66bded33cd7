#pragma once

#include <sstream>
#include <string>

namespace kerpow::test
{

/** A tiny WaveNet model file: one layer array of two channels, kernel 2, dilations 1 and 2, which
    takes exactly 41 weights. Small enough to run anywhere, real enough to have history. */
inline std::string tinyWaveNetText()
{
    std::ostringstream text;
    text << R"({"version": "0.5.0", "architecture": "WaveNet", "config": {"layers": [{"input_size": 1, )"
         << R"("condition_size": 1, "head_size": 1, "channels": 2, "kernel_size": 2, "dilations": [1, 2], )"
         << R"("activation": "Tanh", "gated": false, "head_bias": false}], "head": null, "head_scale": 0.5}, )"
         << R"("weights": [)";
    for (int i = 0; i < 41; ++i)
        text << (i > 0 ? ", " : "") << 0.05 + 0.1 * ((i * 7) % 11 - 5); // none zero: the last is the head scale
    text << "]}";
    return text.str();
}

} // namespace kerpow::test
