#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace kerpow::ui
{

// A rectangle in art pixels, kept as plain numbers so the table below can be
// constexpr (juce::Rectangle cannot).
struct ArtBox
{
    float x, y, width, height;

    juce::Rectangle<float> rect() const noexcept { return { x, y, width, height }; }
    juce::Point<float> centre() const noexcept { return { x + width * 0.5f, y + height * 0.5f }; }
};

struct KnobGeometry
{
    float cx, cy, radius, pointerLength, pointerWidth;

    juce::Point<float> centre() const noexcept { return { cx, cy }; }
};

struct EyeGeometry
{
    float cx, cy, radius, pupilRadius;

    juce::Point<float> centre() const noexcept { return { cx, cy }; }
};

struct ArtPoint
{
    float x, y;
};

// Every position of the editor, in pixels of the 1536 x 1024 background with
// the origin at the top left. Window pixels are art pixels times width / 1536.
// tools/art/layout.py paints the artwork from a copy of these numbers; the
// editor tests check that the copy agrees.
struct ArtLayout
{
    static constexpr float width = 1536.0f;
    static constexpr float height = 1024.0f;
    static constexpr float aspectRatio = 1.5f;

    static constexpr int numKnobs = 3;
    // Drive, Tone, Output.
    static constexpr std::array<KnobGeometry, numKnobs> knobs { {
        { 245.0f, 686.0f, 55.0f, 59.8f, 29.4f },
        { 562.0f, 683.0f, 55.0f, 60.8f, 29.6f },
        { 870.0f, 683.0f, 55.0f, 60.0f, 29.3f },
    } };

    static constexpr ArtBox cleanHotArea { 1147.0f, 287.0f, 190.0f, 79.0f };
    static constexpr ArtBox heavyHotArea { 1147.0f, 398.0f, 190.0f, 80.0f };
    static constexpr ArtBox cleanPicture { 1140.0f, 276.0f, 206.0f, 100.0f };
    static constexpr ArtBox heavyPicture { 1136.0f, 388.0f, 214.0f, 104.0f };
    // The pictures with 26 pixels around them for the glow rings and the pop.
    static constexpr ArtBox cleanRepaintArea { 1114.0f, 250.0f, 258.0f, 152.0f };
    static constexpr ArtBox heavyRepaintArea { 1110.0f, 362.0f, 266.0f, 156.0f };
    static constexpr ArtBox linkArea { 1250.0f, 960.0f, 252.0f, 42.0f };
    static constexpr ArtBox creditArea { 1130.0f, 956.0f, 372.0f, 50.0f };
    static constexpr ArtBox displayArea { 1062.0f, 588.0f, 362.0f, 210.0f };
    // The meter's glow, an ellipse behind it reaching onto the teeth and tongue.
    static constexpr ArtBox meterGlowArea { 1020.0f, 547.0f, 440.0f, 250.0f };
    // The glow's gradient: brightest at its centre, gone at the edge's x on the same row.
    static constexpr ArtPoint meterGlowCentre { 1240.0f, 672.0f };
    static constexpr float meterGlowEdgeX = 1445.0f;
    // The box the display's text is centred in (see drawDisplayText); its shadow is 2
    // right and 3 down.
    static constexpr ArtBox displayText { 1080.0f, 738.0f, 340.0f, 56.0f };

    // The level meter in the mouth: segments rising from left to right, each one
    // meterStep further right and meterTopStep higher than the last, all standing on
    // meterBottom.
    static constexpr int meterSegments = 12;
    static constexpr float meterLeft = 1083.8f;
    static constexpr float meterStep = 26.56f;
    static constexpr float meterTop0 = 692.7f;
    static constexpr float meterTopStep = 6.52f;
    static constexpr float meterBottom = 715.0f;
    static constexpr float meterSegmentWidth = 19.0f;
    // A tick under each segment's middle.
    static constexpr float meterTickTop = 719.0f;
    static constexpr float meterTickLength = 6.0f;

    // Left edge, top and height of meter segment i.
    static float segmentLeft (int i) noexcept { return meterLeft + meterStep * (float) i; }
    static float segmentTop (int i) noexcept { return meterTop0 - meterTopStep * (float) i; }
    static float segmentHeight (int i) noexcept { return meterBottom - segmentTop (i); }

    // The caption that takes the mouth (StatusCaption): its glow, everything its words
    // can touch, the headline and the hint line under it.
    static constexpr ArtBox captionGlow { 1040.0f, 570.0f, 406.0f, 220.0f };
    static constexpr ArtPoint captionGlowCentre { 1243.0f, 672.0f }; // its gradient, as the meter's
    static constexpr float captionGlowEdgeX = 1440.0f;
    static constexpr ArtBox captionWords { 1066.0f, 620.0f, 356.0f, 158.0f };
    static constexpr ArtBox captionHeadline { 1070.0f, 624.0f, 346.0f, 72.0f };
    static constexpr ArtBox captionHint { 1070.0f, 700.0f, 346.0f, 36.0f };

    // The tuner that takes the mouth (TunerDisplay): the needle's pivot and the boxes its
    // texts are placed in.
    static constexpr ArtPoint tunerPivot { 1243.0f, 792.0f };
    // The warm glow of a string in tune, filling the display area: its gradient, as the meter's.
    static constexpr ArtPoint tunerGlowCentre { 1243.0f, 700.0f };
    static constexpr float tunerGlowEdgeX = 1433.0f;
    static constexpr ArtBox tunerFlat { 1053.0f, 626.0f, 80.0f, 30.0f };
    static constexpr ArtBox tunerSharp { 1353.0f, 626.0f, 80.0f, 30.0f };
    static constexpr ArtBox tunerWaiting { 1068.0f, 682.0f, 350.0f, 70.0f }; // "PLAY A STRING"
    static constexpr ArtBox tunerNote { 1068.0f, 700.0f, 78.0f, 92.0f };
    static constexpr ArtBox tunerOctave { 1148.0f, 742.0f, 34.0f, 44.0f };
    static constexpr ArtBox tunerCents { 1316.0f, 704.0f, 100.0f, 56.0f };
    static constexpr ArtBox tunerCentsLabel { 1316.0f, 752.0f, 100.0f, 30.0f };

    // The licence and credits card over the darkened editor: its scrolling text, its two buttons
    // and the line under them that says what opening the licence did.
    static constexpr ArtBox creditsCard { 150.0f, 80.0f, 1236.0f, 864.0f };
    static constexpr ArtBox creditsText { 198.0f, 188.0f, 1140.0f, 606.0f };
    static constexpr ArtBox creditsLicenceButton { 198.0f, 812.0f, 420.0f, 64.0f };
    static constexpr ArtBox creditsCloseButton { 1118.0f, 812.0f, 220.0f, 64.0f };
    static constexpr ArtBox creditsStatus { 198.0f, 880.0f, 1140.0f, 56.0f };
    // The card with a file's whole message, its text and its close button.
    static constexpr ArtBox messageCard { 318.0f, 312.0f, 900.0f, 400.0f };
    static constexpr ArtBox messageText { 366.0f, 420.0f, 804.0f, 170.0f };
    static constexpr ArtBox messageClose { 950.0f, 616.0f, 220.0f, 64.0f };

    // The painted load tabs beside the channel buttons: a click opens the channel's files menu.
    static constexpr ArtBox cleanLoadTab { 1346.0f, 302.0f, 30.0f, 48.0f };
    static constexpr ArtBox heavyLoadTab { 1350.0f, 414.0f, 30.0f, 48.0f };

    static constexpr int numEyes = 2;
    static constexpr std::array<EyeGeometry, numEyes> eyes { {
        { 848.7f, 154.7f, 55.6f, 19.9f },
        { 1035.5f, 151.0f, 71.3f, 27.9f },
    } };

    static constexpr int numDrips = 7;
    static constexpr std::array<ArtPoint, numDrips> dripAnchors { {
        { 160.0f, 626.0f },
        { 308.0f, 552.0f },
        { 401.0f, 582.0f },
        { 509.0f, 569.0f },
        { 640.0f, 560.0f },
        { 699.0f, 516.0f },
        { 834.0f, 579.0f },
    } };

    // Gaze points. Looking aside picks y in 111..191; 151 is the initial target.
    static constexpr ArtPoint gazeAside { 1455.5f, 151.0f };
    static constexpr float gazeAsideMinY = 111.0f;
    static constexpr float gazeAsideRangeY = 80.0f;
    static constexpr ArtPoint gazeDisplay { 1240.0f, 690.0f };
    static constexpr ArtPoint gazeCrossEyed { 942.0f, 178.0f };

    static juce::Rectangle<float> bounds() noexcept { return { 0.0f, 0.0f, width, height }; }
};

} // namespace kerpow::ui
