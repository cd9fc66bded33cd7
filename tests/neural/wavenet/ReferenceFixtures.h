#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace kerpow::test
{

/** The folder of the reference fixtures: NAME.json model files with NAME.io.json signals. */
inline std::filesystem::path fixtureFolder()
{
    return std::filesystem::path (KERPOW_TEST_DATA_DIR) / "fixtures";
}

inline nlohmann::json readJsonFile (const std::filesystem::path& path)
{
    std::ifstream file (path);
    if (! file)
        throw std::runtime_error ("cannot open " + path.string());
    return nlohmann::json::parse (file);
}

/** The model file of the reference fixture NAME. */
inline nlohmann::json fixtureModel (const std::string& name)
{
    return readJsonFile (fixtureFolder() / (name + ".json"));
}

} // namespace kerpow::test
