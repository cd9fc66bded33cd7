/*
 * Binds the editor's knobs and buttons to the processor's parameters and to the per-channel user
 * files, and reports their state to the overlay. The constructor attaches the three knobs and the
 * channel parameter and wires both channel buttons and both load tabs to their ChannelFileMenu.
 * addTo must run before a files menu can show, because it supplies the parent component. setBounds
 * places every control from ArtLayout at the current art scale. The scene calls describe for each
 * frame: it copies knob positions, hover and press states, the channel and the last changed knob
 * into OverlayInput, and it consumes that knob change.
 */
#include "editor/EditorControls.h"

#include "editor/ArtLayout.h"
#include "editor/RepaintRegions.h"
#include "editor/StatusCaption.h"
#include "processor/ParameterIds.h"

namespace kerpow::ui
{

namespace
{
// Per knob: the parameter it drives, its accessible title and its tooltip.
struct KnobBinding
{
    const char* parameterId;
    const char* title;
    const char* tooltip;
};

// Indexed alongside knobs and ArtLayout::knobs, so this order decides which knob drives which
// parameter.
const std::array<KnobBinding, 3> knobBindings { {
    { kerpow::parameterIds::drive, "Drive", "DRIVE - how hard the amp gets hit" },
    { kerpow::parameterIds::tone, "Tone", "TONE - darker / brighter" },
    { kerpow::parameterIds::volume, "Output", "OUTPUT - volume (double-click: 0 dB)" },
} };
} // namespace

// Both channel menus share the same UserFiles.
EditorControls::EditorControls (juce::AudioProcessorValueTreeState& parameters, UserFiles& files)
    : cleanFiles (files, Channel::clean),
      heavyFiles (files, Channel::heavy)
{
    for (size_t i = 0; i < knobs.size(); ++i)
    {
        auto& knob = knobs[i];
        const auto& binding = knobBindings[i];
        // The attachment keeps the slider and the parameter in step both ways.
        knobAttachments[i] = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (
            parameters, binding.parameterId, knob);

        // Double-click and Alt-click both return the knob to the parameter's default.
        if (auto* parameter = parameters.getParameter (binding.parameterId))
        {
            // getDefaultValue is normalised. It is clamped, mapped into the parameter's own range
            // and snapped, so the return value is a legal slider value. For example, on a linear
            // -24..24 dB range a default of 0.5 gives 0 dB.
            const auto& range = parameter->getNormalisableRange();
            const auto normalised = juce::jlimit (0.0f, 1.0f, parameter->getDefaultValue());
            const auto defaultValue = range.snapToLegalValue (range.convertFrom0to1 (normalised));
            knob.setDoubleClickReturnValue (true, defaultValue, juce::ModifierKeys::altModifier);
        }
        knob.setTitle (binding.title);
        knob.setTooltip (binding.tooltip);
        // Only the most recent change within a frame survives until describe reads it.
        knob.onValueChange = [this, i] { pendingKnobChange = (int) i; };
    }

    // The overlay follows the channel parameter through channelValue; the attachment only writes.
    if (auto* parameter = parameters.getParameter (kerpow::parameterIds::channel))
        channelAttachment = std::make_unique<juce::ParameterAttachment> (
            *parameter, [] (float) {}, nullptr);
    // This is null when the parameter does not exist. describe then leaves input.channel as it
    // found it.
    channelValue = parameters.getRawParameterValue (kerpow::parameterIds::channel);

    cleanButton.onClick = [this] { chooseChannel (Channel::clean); };
    heavyButton.onClick = [this] { chooseChannel (Channel::heavy); };
    inputButton.setTooltip ("NO INPUT - click to choose the input in the audio settings");
    bindFiles (Channel::clean);
    bindFiles (Channel::heavy);
    refreshFiles();
    linkButton.setTooltip ("LICENCE & CREDITS - free software under the GNU GPL, version 3 or later");
}

void EditorControls::chooseChannel (Channel channel)
{
    // The callback runs before the parameter changes, and it still runs when the channel
    // attachment is missing.
    if (onChannelButton)
        onChannelButton();
    if (channelAttachment != nullptr)
        channelAttachment->setValueAsCompleteGesture (channel == Channel::heavy ? 1.0f : 0.0f);
}

void EditorControls::bindFiles (Channel channel)
{
    // Both the channel button and its load tab open the same menu and accept the same drops. The
    // cast gives the initializer list a single element type.
    for (auto* button : { &channelButton (channel), static_cast<ChannelButton*> (&loadTab (channel)) })
    {
        button->onMenuRequest = [this, channel] { showFilesMenu (channel); };
        button->onFilesDropped = [this, channel] (const juce::StringArray& paths) { dropFiles (channel, paths); };
    }
    // Dragging over the button lights the tab, which is where the file goes.
    channelButton (channel).onDragOverChanged = [this, channel] {
        loadTab (channel).setDropAimed (channelButton (channel).isDragOver());
    };
    // For example, "Clean amp and cabinet" when channelName gives "Clean".
    loadTab (channel).setTitle (juce::String (kerpow::channelName (channel)) + " amp and cabinet");
}

void EditorControls::showFilesMenu (Channel channel)
{
    // Nothing shows before addTo has set the editor.
    if (editor == nullptr)
        return;
    // The menu is rebuilt on each request, so it lists the files as they stand now.
    auto menu = filesMenu (channel).build();
    menu.setLookAndFeel (&editor->getLookAndFeel());
    auto& anchor = loadTab (channel);
    // Inside the editor's window, as plug-in hosts need; answered later, by which time the editor
    // may have closed: the tab's pointer says so.
    showMenu (
        std::move (menu),
        juce::PopupMenu::Options().withTargetComponent (&anchor).withParentComponent (editor).withPreferredPopupDirection (
            juce::PopupMenu::Options::PopupDirection::downwards),
        [this, safe = juce::Component::SafePointer<juce::Component> (&anchor), channel] (int item) {
            // The item is applied only while the tab still exists.
            if (safe != nullptr)
                filesMenu (channel).choose (item);
        });
}

void EditorControls::dropFiles (Channel channel, const juce::StringArray& paths)
{
    for (const auto& path : paths)
    {
        // Each path is offered on its own. A refused file is reported by name, and the remaining
        // paths are still tried.
        const auto refusal = filesMenu (channel).drop (juce::File (path));
        if (refusal.isNotEmpty() && onFileRefused)
            onFileRefused (juce::File (path).getFileName(), refusal);
    }
}

void EditorControls::refreshFiles()
{
    using Slot = ChannelFileMenu::Slot;
    for (const auto channel : { Channel::clean, Channel::heavy })
    {
        const auto& menu = filesMenu (channel);
        const auto model = menu.fileName (Slot::model);
        const auto cabinet = menu.fileName (Slot::cabinet);
        const auto clean = channel == Channel::clean;
        // For example, Clean with only an amp file "Foo" loaded reads "CLEAN - glassy, open, a
        // little hair (amp: Foo, cabinet: built-in)".
        juce::String tip = clean ? "CLEAN - glassy, open, a little hair" : "HEAVY - tight modern high gain";
        auto tabTip = juce::String (kerpow::channelName (channel)).toUpperCase() + "'S AMP & CABINET";
        if (model.isEmpty() && cabinet.isEmpty())
        {
            tip << " (right-click: your own amp or cabinet)";
            tabTip << " - load your own (or right-click the button, or drop a file on it)";
        }
        else
        {
            const auto files = "amp: " + (model.isEmpty() ? juce::String ("built-in") : model)
                             + ", cabinet: " + (cabinet.isEmpty() ? juce::String ("built-in") : cabinet);
            tip << " (" << files << ")";
            tabTip << " - " << files;
        }
        // Set only when it changes: the tooltip window follows a change even while it shows.
        if (channelButton (channel).getTooltip() != tip)
            channelButton (channel).setTooltip (tip);
        if (loadTab (channel).getTooltip() != tabTip)
            loadTab (channel).setTooltip (tabTip);
        // The tab shows that it holds a file when either slot is filled.
        loadTab (channel).setHoldsFile (model.isNotEmpty() || cabinet.isNotEmpty());
    }
}

void EditorControls::addTo (juce::Component& editorComponent)
{
    // Kept as the parent for popup menus.
    editor = &editorComponent;
    for (auto& knob : knobs)
        editorComponent.addAndMakeVisible (knob);
    editorComponent.addAndMakeVisible (cleanButton);
    editorComponent.addAndMakeVisible (heavyButton);
    editorComponent.addAndMakeVisible (cleanTab);
    editorComponent.addAndMakeVisible (heavyTab);
    editorComponent.addAndMakeVisible (linkButton);
    editorComponent.addAndMakeVisible (tunerButton);
    editorComponent.addChildComponent (inputButton); // over the mouth, shown with the hint it sits on
}

void EditorControls::setBounds (float artScale)
{
    for (size_t i = 0; i < knobs.size(); ++i)
    {
        const auto& knob = ArtLayout::knobs[i];
        // Each knob gets a square reaching 14 art pixels past its radius. A radius of 40 gives a
        // 108-pixel square around its centre.
        const auto half = knob.radius + 14.0f;
        knobs[i].setBounds (toWindow ({ knob.cx - half, knob.cy - half, 2.0f * half, 2.0f * half }, artScale));
    }
    cleanButton.setBounds (toWindow (ArtLayout::cleanHotArea.rect(), artScale));
    heavyButton.setBounds (toWindow (ArtLayout::heavyHotArea.rect(), artScale));
    cleanTab.setBounds (toWindow (ArtLayout::cleanLoadTab.rect(), artScale));
    heavyTab.setBounds (toWindow (ArtLayout::heavyLoadTab.rect(), artScale));
    linkButton.setBounds (toWindow (ArtLayout::linkArea.rect(), artScale));
    tunerButton.setBounds (toWindow (ArtLayout::displayArea.rect(), artScale));
    inputButton.setBounds (toWindow (StatusCaption::hintArea(), artScale));
}

void EditorControls::describe (OverlayInput& input)
{
    for (size_t i = 0; i < knobs.size(); ++i)
    {
        const auto value = knobs[i].getValue();
        // This is a 0..1 proportion for the pointer angle, while knobValue keeps the parameter's
        // own value.
        input.knobPosition[i] = (float) juce::jlimit (0.0, 1.0, knobs[i].valueToProportionOfLength (value));
        input.knobValue[i] = (float) value;
    }

    if (channelValue != nullptr)
        input.channel = channelFromParameter (channelValue->load (std::memory_order_relaxed));

    for (size_t i = 0; i < knobs.size(); ++i)
    {
        // A pressed knob reports as dragged rather than hovered. When several qualify, the highest
        // index wins.
        if (knobs[i].isMouseButtonDown())
            input.draggedKnob = (int) i;
        else if (knobs[i].isMouseOver())
            input.hoveredKnob = (int) i;
    }

    // Each knob change reaches exactly one frame, then the pending value resets to -1.
    input.changedKnob = pendingKnobChange;
    pendingKnobChange = -1;

    // Hover covers both the over and the down states. Down alone is reported separately.
    input.cleanHover = cleanButton.getState() != juce::Button::buttonNormal;
    input.heavyHover = heavyButton.getState() != juce::Button::buttonNormal;
    input.cleanDown = cleanButton.getState() == juce::Button::buttonDown;
    input.heavyDown = heavyButton.getState() == juce::Button::buttonDown;
    input.linkHover = linkButton.getState() != juce::Button::buttonNormal;
}

} // namespace kerpow::ui
