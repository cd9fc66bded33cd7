/*
 * Checks that the editor's ArtLayout constants agree with the numbers that tools/art/layout.py
 * reports. The Python side is run as a child process and its JSON is parsed. Both sides are
 * flattened into a map from the painter's names to lists of doubles. The maps are compared in both
 * directions by name, then number by number after rounding each to float.
 */
#include "editor/ArtLayout.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using kerpow::ui::ArtLayout;

#if ! JUCE_WINDOWS // the artwork is painted with Debian's Python, which the Windows tests do not have

namespace
{
using Numbers = std::map<std::string, std::vector<double>>;

// Flattened in the order x, y, width, height, which the Python side must use too.
std::vector<double> box (const kerpow::ui::ArtBox& b)
{
    return { b.x, b.y, b.width, b.height };
}

std::vector<double> point (const kerpow::ui::ArtPoint& p)
{
    return { p.x, p.y };
}

// The C++ table under the artwork painter's names.
Numbers fromArtLayout()
{
    Numbers n {
        { "ART", { ArtLayout::width, ArtLayout::height } },
        { "CLEAN_HOT", box (ArtLayout::cleanHotArea) },
        { "HEAVY_HOT", box (ArtLayout::heavyHotArea) },
        { "CLEAN_PICTURE", box (ArtLayout::cleanPicture) },
        { "HEAVY_PICTURE", box (ArtLayout::heavyPicture) },
        { "CLEAN_REPAINT", box (ArtLayout::cleanRepaintArea) },
        { "HEAVY_REPAINT", box (ArtLayout::heavyRepaintArea) },
        { "LINK_AREA", box (ArtLayout::linkArea) },
        { "CREDIT_AREA", box (ArtLayout::creditArea) },
        { "DISPLAY_AREA", box (ArtLayout::displayArea) },
        { "DISPLAY_TEXT", box (ArtLayout::displayText) },
        { "GAZE_ASIDE", point (ArtLayout::gazeAside) },
        { "GAZE_DISPLAY", point (ArtLayout::gazeDisplay) },
        { "GAZE_CROSS_EYED", point (ArtLayout::gazeCrossEyed) },
        { "METER",
          { (double) ArtLayout::meterSegments, ArtLayout::meterLeft, ArtLayout::meterStep, ArtLayout::meterTop0,
            ArtLayout::meterTopStep, ArtLayout::meterBottom, ArtLayout::meterSegmentWidth } },
    };
    // Entries are concatenated: five numbers per knob, so two knobs give ten numbers in one list,
    // in table order.
    for (const auto& k : ArtLayout::knobs)
        n["KNOBS"].insert (n["KNOBS"].end(), { k.cx, k.cy, k.radius, k.pointerLength, k.pointerWidth });
    for (const auto& e : ArtLayout::eyes)
        n["EYES"].insert (n["EYES"].end(), { e.cx, e.cy, e.radius, e.pupilRadius });
    for (const auto& d : ArtLayout::dripAnchors)
        n["DRIP_ANCHORS"].insert (n["DRIP_ANCHORS"].end(), { d.x, d.y });
    return n;
}

// tools/art/layout.py's numbers(), as its own Python reads them.
Numbers fromPainter()
{
    // Resolved relative to the test data directory, so it works from any build folder.
    const auto folder = juce::File (KERPOW_TEST_DATA_DIR).getChildFile ("../../tools/art").getFullPathName();
    juce::ChildProcess python;
    // The folder is passed as sys.argv[1] after the -c script, and the script puts it on sys.path
    // so that "import layout" finds the painter's module.
    const auto started = python.start (juce::StringArray {
        "python3", "-c",
        "import json, sys; sys.path.insert(0, sys.argv[1]); import layout; print(json.dumps(layout.numbers()))", folder });
    EXPECT_TRUE (started) << "python3 did not start";
    if (! started)
        return {};
    // All output is read before waiting; the process is then allowed up to 20 seconds to finish.
    const auto output = python.readAllProcessOutput();
    EXPECT_TRUE (python.waitForProcessToFinish (20000));
    EXPECT_EQ (python.getExitCode(), 0u) << output;

    Numbers n;
    const auto parsed = juce::JSON::parse (output);
    // Every top-level property is read as an array, and each element is converted to double under
    // its name.
    if (auto* object = parsed.getDynamicObject())
        for (const auto& property : object->getProperties())
            for (const auto& value : *property.value.getArray())
                n[property.name.toString().toStdString()].push_back ((double) value);
    return n;
}
} // namespace

TEST (ArtLayout, AgreesWithTheArtworkPainter)
{
    const auto painter = fromPainter();
    const auto editor = fromArtLayout();
    // An empty map means Python did not start or printed nothing usable, so there is nothing to
    // compare.
    ASSERT_FALSE (painter.empty());

    for (const auto& [name, numbers] : editor)
        EXPECT_TRUE (painter.count (name) != 0) << name << " is missing from layout.py";
    for (const auto& [name, numbers] : painter)
    {
        const auto found = editor.find (name);
        if (found == editor.end())
        {
            ADD_FAILURE() << name << " of layout.py has no counterpart in ArtLayout";
            continue;
        }
        // A length mismatch stops the whole test, since comparing number by number would then read
        // past the shorter list.
        ASSERT_EQ (numbers.size(), found->second.size()) << name;
        // The C++ table holds floats: equal to their nearest float.
        for (size_t i = 0; i < numbers.size(); ++i)
            EXPECT_EQ ((float) numbers[i], (float) found->second[i]) << name << " [" << i << "]";
    }
}

#endif
