#include "BinaryData.h"
#include "editor/ChannelFileMenu.h"
#include "editor/FileNotice.h"
#include "editor/KerpowAudioProcessorEditor.h"
#include "processor/KerpowAudioProcessor.h"
#include "tests/support/HeapInUse.h"

#include <gtest/gtest.h>

using kerpow::Channel;
using kerpow::channelFromParameter;
using kerpow::ui::ChannelFileMenu;
using kerpow::ui::FileNotice;
using Slot = UserFiles::Slot;

// The player's own files in the editor: the channels' files menus and what their items do, files
// dropped on a channel, the mouth's notices about loads and refusals, and an editor closed while a
// load is still on its way.

namespace
{
// Files of the player's on disk, one folder per test (CTest runs the tests in parallel).
struct PlayersFiles
{
    PlayersFiles()
    {
        folder.createDirectory();
        model.replaceWithData (BinaryData::clean_amp_json, (size_t) BinaryData::clean_amp_jsonSize);
        cabinet.replaceWithData (BinaryData::clean_cab_wav, (size_t) BinaryData::clean_cab_wavSize);
        broken.replaceWithText (R"({"version": "0.5.0", "architecture": "WaveNet"})");
        // Kinds told by how they begin, under names that do not say.
        oddModel.replaceWithData (BinaryData::clean_amp_json, (size_t) BinaryData::clean_amp_jsonSize);
        oddCabinet.replaceWithData (BinaryData::clean_cab_wav, (size_t) BinaryData::clean_cab_wavSize);
        notes.replaceWithText ("Plexi, bright switch on, all knobs at noon");
    }
    ~PlayersFiles() { folder.deleteRecursively(); }

    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile (juce::String ("kerpow-editor-files-")
                                           + testing::UnitTest::GetInstance()->current_test_info()->name());
    juce::File model = folder.getChildFile ("lead.json");
    juce::File cabinet = folder.getChildFile ("4x12.wav");
    juce::File broken = folder.getChildFile ("broken.json");
    juce::File oddModel = folder.getChildFile ("capture.model");
    juce::File oddCabinet = folder.getChildFile ("room.ir");
    juce::File notes = folder.getChildFile ("notes.txt");
};

// A menu item as the player sees it.
struct Item
{
    int id;
    juce::String text;
    bool ticked;

    bool operator== (const Item& other) const { return id == other.id && text == other.text && ticked == other.ticked; }
};

std::vector<Item> itemsOf (const juce::PopupMenu& menu)
{
    std::vector<Item> items;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (! it.getItem().isSectionHeader)
            items.push_back ({ it.getItem().itemID, it.getItem().text, it.getItem().isTicked });
    return items;
}

// Runs the message loop for a while: once per test, as JUCE's loop stops for good.
void runMessagesFor (int milliseconds)
{
    juce::Timer::callAfterDelay (milliseconds, [] { juce::MessageManager::getInstance()->stopDispatchLoop(); });
    juce::MessageManager::getInstance()->runDispatchLoop();
}

void PrintTo (const Item& item, std::ostream* os)
{
    *os << item.id << " \"" << item.text << "\"" << (item.ticked ? " ticked" : "");
}

class ChannelFiles : public ::testing::Test
{
protected:
    // Through the processor, as a host opens it, and shown: a hidden editor stands still.
    std::unique_ptr<KerpowAudioProcessorEditor> open()
    {
        std::unique_ptr<KerpowAudioProcessorEditor> editor (
            dynamic_cast<KerpowAudioProcessorEditor*> (processor.createEditor()));
        editor->setVisible (true);
        return editor;
    }

    juce::String fileIn (Channel channel, Slot slot)
    {
        processor.userFiles.waitUntilIdle();
        const auto file = processor.userFiles.getFile (channel, slot);
        return file.has_value() ? juce::String (file->name) : juce::String ("built-in");
    }

    juce::ScopedJuceInitialiser_GUI gui;
    KerpowAudioProcessor processor;
    PlayersFiles files;
};
} // namespace

// The menu names each slot's choice and ticks the one playing; choosing an item does what it
// says to that channel alone, through the file chooser the editor is given.
TEST_F (ChannelFiles, MenuItemsFollowTheSlotsAndDoWhatTheySay)
{
    ChannelFileMenu menu (processor.userFiles, Channel::clean);
    std::vector<Slot> asked;
    juce::File answer; // none: the player cancels
    menu.chooseFile = [&] (Slot slot, std::function<void (const juce::File&)> chosen) {
        asked.push_back (slot);
        if (answer != juce::File())
            chosen (answer);
    };

    const std::vector<Item> builtIn {
        { ChannelFileMenu::builtInModel, "Built-in amp", true },
        { ChannelFileMenu::loadModel, "Load amp model...", false },
        { ChannelFileMenu::builtInCabinet, "Built-in cabinet", true },
        { ChannelFileMenu::loadCabinet, "Load cabinet...", false },
    };
    EXPECT_EQ (itemsOf (menu.build()), builtIn);

    menu.choose (ChannelFileMenu::loadCabinet);
    EXPECT_EQ (fileIn (Channel::clean, Slot::cabinet), "built-in") << "cancelled";
    answer = files.model;
    menu.choose (ChannelFileMenu::loadModel);
    answer = files.cabinet;
    menu.choose (ChannelFileMenu::loadCabinet);
    EXPECT_EQ (asked, (std::vector<Slot> { Slot::cabinet, Slot::model, Slot::cabinet }));
    EXPECT_EQ (fileIn (Channel::clean, Slot::model), "lead.json");
    EXPECT_EQ (fileIn (Channel::clean, Slot::cabinet), "4x12.wav");
    EXPECT_EQ (fileIn (Channel::heavy, Slot::model), "built-in");
    EXPECT_EQ (fileIn (Channel::heavy, Slot::cabinet), "built-in");

    const std::vector<Item> withFiles {
        { ChannelFileMenu::builtInModel, "Built-in amp", false },
        { ChannelFileMenu::modelFile, "lead.json", true },
        { ChannelFileMenu::loadModel, "Load amp model...", false },
        { ChannelFileMenu::builtInCabinet, "Built-in cabinet", false },
        { ChannelFileMenu::cabinetFile, "4x12.wav", true },
        { ChannelFileMenu::loadCabinet, "Load cabinet...", false },
    };
    EXPECT_EQ (itemsOf (menu.build()), withFiles);

    // The ticked file and a dismissed menu change nothing; the built-in amp goes back in alone.
    for (const int item : { (int) ChannelFileMenu::modelFile, (int) ChannelFileMenu::cabinetFile, 0 })
        menu.choose (item);
    EXPECT_EQ (fileIn (Channel::clean, Slot::model), "lead.json");
    menu.choose (ChannelFileMenu::builtInModel);
    EXPECT_EQ (fileIn (Channel::clean, Slot::model), "built-in");
    EXPECT_EQ (fileIn (Channel::clean, Slot::cabinet), "4x12.wav");
    menu.choose (ChannelFileMenu::builtInCabinet);
    processor.userFiles.waitUntilIdle();
    EXPECT_EQ (itemsOf (menu.build()), builtIn);
    EXPECT_EQ (asked.size(), 3u) << "only the load items ask for a file";
}

// A file dropped on a channel button goes to the slot of its kind, told by its extension or, for
// an extension that says nothing, by how it begins; any other file is refused in the mouth.
TEST_F (ChannelFiles, DroppedFilesGoToTheirSlotOrAreRefused)
{
    // Bytes that start characters running past the sniffed start, and a model behind a UTF-8 mark
    // and blank lines.
    const auto noise = files.folder.getChildFile ("noise.bin"), marked = files.folder.getChildFile ("marked.amp");
    noise.replaceWithData (std::string (200, '\xF0').data(), 200);
    const std::string markedText = "\xEF\xBB\xBF \r\n\t{\"version\": \"0.5.0\"}";
    marked.replaceWithData (markedText.data(), markedText.size());
    const struct
    {
        juce::File file;
        std::optional<Slot> slot;
    } cases[] = {
        { files.model, Slot::model },    { files.cabinet, Slot::cabinet },
        { files.oddModel, Slot::model }, { files.oddCabinet, Slot::cabinet },
        { files.notes, std::nullopt },   { files.folder.getChildFile ("gone.bin"), std::nullopt },
        { noise, std::nullopt },         { marked, Slot::model },
    };
    for (const auto& c : cases)
        EXPECT_EQ (ChannelFileMenu::slotFor (c.file), c.slot) << c.file.getFileName();

    const auto editor = open();
    auto& heavy = editor->getControls().channelButton (Channel::heavy);
    ASSERT_TRUE (heavy.isInterestedInFileDrag ({ files.notes.getFullPathName() }));
    heavy.fileDragEnter ({ files.oddModel.getFullPathName() }, 10, 10);
    EXPECT_TRUE (editor->getControls().loadTab (Channel::heavy).isDropAimed()) << "the tab lights where the file goes";
    EXPECT_FALSE (editor->getControls().loadTab (Channel::clean).isDropAimed());
    heavy.filesDropped ({ files.oddModel.getFullPathName(), files.oddCabinet.getFullPathName() }, 10, 10);
    EXPECT_FALSE (editor->getControls().loadTab (Channel::heavy).isDropAimed());
    EXPECT_EQ (fileIn (Channel::heavy, Slot::model), "capture.model");
    EXPECT_EQ (fileIn (Channel::heavy, Slot::cabinet), "room.ir");
    EXPECT_EQ (fileIn (Channel::clean, Slot::model), "built-in");
    editor->advanceFrame (9.0);

    editor->getControls().loadTab (Channel::clean).filesDropped ({ files.notes.getFullPathName() }, 5, 5);
    editor->advanceFrame (10.0);
    const auto* notice = editor->getShownNotice();
    ASSERT_NE (notice, nullptr);
    EXPECT_TRUE (notice->refusal);
    EXPECT_EQ (notice->headline, "FILE REFUSED");
    EXPECT_TRUE (notice->full.startsWith ("notes.txt: ")) << notice->full;
    EXPECT_EQ (fileIn (Channel::clean, Slot::model), "built-in");
    EXPECT_EQ (fileIn (Channel::clean, Slot::cabinet), "built-in");
}

// A load's name shows in the mouth for two seconds, then the meter is back; the tab and the hover
// texts say which channel plays a file of the player's.
TEST_F (ChannelFiles, ALoadedFileNameShowsForTwoSecondsAndMarksItsChannel)
{
    const auto editor = open();
    auto& controls = editor->getControls();
    EXPECT_FALSE (controls.loadTab (Channel::heavy).holdsFile());
    EXPECT_TRUE (controls.channelButton (Channel::heavy).getTooltip().contains ("right-click"));

    controls.filesMenu (Channel::heavy).drop (files.cabinet);
    processor.userFiles.waitUntilIdle();
    double now = 50.0;
    editor->advanceFrame (now);
    const auto* notice = editor->getShownNotice();
    ASSERT_NE (notice, nullptr);
    EXPECT_FALSE (notice->refusal);
    EXPECT_EQ (notice->headline, "4x12.wav");
    EXPECT_TRUE (controls.loadTab (Channel::heavy).holdsFile());
    EXPECT_FALSE (controls.loadTab (Channel::clean).holdsFile());
    EXPECT_TRUE (controls.channelButton (Channel::heavy).getTooltip().contains ("cabinet: 4x12.wav"));

    EXPECT_EQ (notice->detail, "CABINET LOADED");

    // A plain name shows for two seconds; a file that comes with a note (the built-in model's file
    // carries no loudness) long enough to read it.
    const auto shownFor = [&] {
        const auto start = now;
        while (editor->getShownNotice() != nullptr && now - start < 10.0)
            editor->advanceFrame (now += 1.0 / 60.0);
        return now - start;
    };
    EXPECT_NEAR (shownFor(), FileNotice::nameSeconds, 0.05);

    controls.filesMenu (Channel::clean).drop (files.model);
    processor.userFiles.waitUntilIdle();
    editor->advanceFrame (now += 1.0 / 60.0);
    ASSERT_NE (editor->getShownNotice(), nullptr);
    EXPECT_EQ (editor->getShownNotice()->headline, "lead.json");
    EXPECT_EQ (editor->getShownNotice()->detail, "no loudness in the file: played at its own level");
    EXPECT_NEAR (shownFor(), FileNotice::noteSeconds, 0.05);

    // What a notice says for each kind of message.
    UserFiles::Message plain { "lead.json", false, 1, "lead.json", Slot::model };
    EXPECT_EQ (FileNotice::describe (plain).detail, "AMP MODEL LOADED");
    EXPECT_EQ (FileNotice::describe (plain).seconds(), FileNotice::nameSeconds);
    UserFiles::Message noted { "4x12.wav: stereo: the mean of both channels", false, 2, "4x12.wav", Slot::cabinet };
    EXPECT_EQ (FileNotice::describe (noted).headline, "4x12.wav");
    EXPECT_EQ (FileNotice::describe (noted).detail, "stereo: the mean of both channels");
    EXPECT_EQ (FileNotice::describe (noted).seconds(), FileNotice::noteSeconds);
}

// A refusal shows its short reason for a few seconds; a click on the mouth meanwhile opens its
// whole message, and afterwards tunes again.
TEST_F (ChannelFiles, ARefusalShowsItsReasonAndAClickTheWholeMessage)
{
    const auto editor = open();
    auto& mouth = editor->getControls().mouth();
    editor->getControls().filesMenu (Channel::clean).drop (files.broken);
    processor.userFiles.waitUntilIdle();
    const auto message = processor.userFiles.getLatestMessage();
    ASSERT_TRUE (message.refusal);

    double now = 20.0;
    editor->advanceFrame (now);
    const auto* notice = editor->getShownNotice();
    ASSERT_NE (notice, nullptr);
    EXPECT_EQ (notice->headline, "MODEL REFUSED");
    EXPECT_EQ (notice->full, juce::String (message.text));
    EXPECT_FALSE (notice->detail.isEmpty());
    EXPECT_FALSE (notice->detail.startsWith ("broken.json")) << "the headline and the card name the file";
    EXPECT_TRUE (notice->full.contains (notice->detail));
    EXPECT_TRUE (mouth.getTooltip().startsWith ("REFUSED - click")) << mouth.getTooltip();
    EXPECT_EQ (fileIn (Channel::clean, Slot::model), "built-in");

    mouth.onClick();
    auto* panel = editor->getFileMessagePanel();
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (panel->getMessage(), juce::String (message.text));
    EXPECT_EQ (panel->getTitleText(), "MODEL REFUSED");
    EXPECT_FALSE (processor.tuner.isShowing());
    EXPECT_TRUE (panel->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    runMessagesFor (50);
    EXPECT_EQ (editor->getFileMessagePanel(), nullptr);

    for (; now < 20.0 + FileNotice::refusalSeconds + 0.1; now += 1.0 / 60.0)
        editor->advanceFrame (now);
    EXPECT_EQ (editor->getShownNotice(), nullptr);
    mouth.onClick();
    EXPECT_TRUE (processor.tuner.isShowing());

    // Refusals as the loader words them: the short reason loses the name and what follows a ';'.
    UserFiles::Message damaged { "amp.json: the file is damaged; the built-in amp plays instead", true, 3, "amp.json",
                                 Slot::cabinet };
    EXPECT_EQ (FileNotice::describe (damaged).headline, "CABINET REFUSED");
    EXPECT_EQ (FileNotice::describe (damaged).detail, "the file is damaged");
    UserFiles::Message fromState { "heavyModel: the embedded copy is damaged", true, 4, {}, std::nullopt };
    EXPECT_EQ (FileNotice::describe (fromState).headline, "FILE PROBLEM");
}

// A message is shown once: an editor opened after it was shown does not repeat it, one opened
// before anyone saw it (a saved state's file refused while the editor was closed) shows it.
TEST_F (ChannelFiles, AMessageShowsOnceWhicheverEditorIsOpen)
{
    processor.userFiles.loadFromDisk (Channel::heavy, Slot::model, files.broken.getFullPathName().toStdString());
    processor.userFiles.waitUntilIdle();
    {
        const auto first = open();
        first->advanceFrame (5.0);
        ASSERT_NE (first->getShownNotice(), nullptr);
        EXPECT_EQ (first->getShownNotice()->headline, "MODEL REFUSED");
    }
    const auto second = open();
    second->advanceFrame (6.0);
    EXPECT_EQ (second->getShownNotice(), nullptr);
}

// A menu the editor asked for: the channel's items, the component it opens beside, and its answer.
struct AskedMenu
{
    std::vector<Item> items;
    juce::Component* beside = nullptr;
    std::function<void (int)> answer;
};

// A right-click, Shift+F10 or a click on the tab opens the channel's menu beside its tab, none of
// them switching the channel; the menu's answer is the item's action.
TEST_F (ChannelFiles, TheMenuOpensFromTheMouseAndTheKeyboard)
{
    const auto editor = open();
    auto& controls = editor->getControls();
    std::vector<AskedMenu> asked;
    controls.showMenu = [&] (const juce::PopupMenu& menu, const juce::PopupMenu::Options& options,
                             std::function<void (int)> chosen) {
        asked.push_back ({ itemsOf (menu), options.getTargetComponent(), std::move (chosen) });
    };
    auto* channel = processor.apvts.getRawParameterValue (kerpow::parameterIds::channel);
    processor.apvts.getParameter (kerpow::parameterIds::channel)->setValueNotifyingHost (1.0f);
    ASSERT_EQ (channelFromParameter (channel->load()), Channel::heavy);
    auto& button = controls.channelButton (Channel::clean);

    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto press = [&] (juce::ModifierKeys mods) {
        const juce::MouseEvent event (source, { 5.0f, 5.0f }, mods, 1.0f, 0, 0, 0, 0, &button, &button,
                                      juce::Time::getCurrentTime(), { 5.0f, 5.0f }, juce::Time::getCurrentTime(), 1,
                                      false);
        button.mouseDown (event);
        button.mouseUp (event);
    };
    const struct
    {
        const char* way;
        std::function<void()> open;
        Channel channel;
    } ways[] = {
        { "right-click", [&] { press (juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier)); }, Channel::clean },
        { "Shift+F10",
          [&] {
              EXPECT_TRUE (
                  button.keyPressed (juce::KeyPress (juce::KeyPress::F10Key, juce::ModifierKeys::shiftModifier, 0)));
          },
          Channel::clean },
        { "the tab", [&] { controls.loadTab (Channel::heavy).onClick(); }, Channel::heavy },
    };
    for (const auto& w : ways)
    {
        asked.clear();
        w.open();
        ASSERT_EQ (asked.size(), 1u) << w.way;
        EXPECT_EQ (asked[0].beside, &controls.loadTab (w.channel)) << w.way;
        EXPECT_EQ (asked[0].items.front().text, "Built-in amp") << w.way;
    }
    EXPECT_EQ (channelFromParameter (channel->load()), Channel::heavy);

    // Return is still the button's own: it clicks (later, as JUCE's buttons do) and opens no menu.
    asked.clear();
    EXPECT_TRUE (button.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_TRUE (asked.empty());

    // The answer does what the item says, to the channel the menu was for.
    processor.userFiles.loadFromDisk (Channel::heavy, Slot::cabinet, files.cabinet.getFullPathName().toStdString());
    EXPECT_EQ (fileIn (Channel::heavy, Slot::cabinet), "4x12.wav");
    controls.showFilesMenu (Channel::heavy);
    ASSERT_EQ (asked.size(), 1u);
    EXPECT_TRUE (std::find (asked[0].items.begin(), asked[0].items.end(),
                            Item { ChannelFileMenu::cabinetFile, "4x12.wav", true })
                 != asked[0].items.end());
    asked[0].answer (ChannelFileMenu::builtInCabinet);
    EXPECT_EQ (fileIn (Channel::heavy, Slot::cabinet), "built-in");
}

// The editor closes while its loads are still on the loader: they finish into the processor, the
// next editor tells their outcome, and nothing is left behind.
TEST_F (ChannelFiles, ClosingTheEditorDuringALoadLosesNothing)
{
    const auto cycle = [this] {
        auto editor = open();
        editor->getControls().filesMenu (Channel::clean).drop (files.model);
        editor->getControls().filesMenu (Channel::heavy).drop (files.cabinet);
        editor.reset();
        EXPECT_EQ (fileIn (Channel::clean, Slot::model), "lead.json");
        EXPECT_EQ (fileIn (Channel::heavy, Slot::cabinet), "4x12.wav");

        const auto next = open();
        next->advanceFrame (3.0);
        ASSERT_NE (next->getShownNotice(), nullptr);
        EXPECT_EQ (next->getShownNotice()->headline, "4x12.wav");
        processor.userFiles.useBuiltIn (Channel::clean, Slot::model);
        processor.userFiles.useBuiltIn (Channel::heavy, Slot::cabinet);
        processor.userFiles.waitUntilIdle();
    };
    for (int i = 0; i < 3; ++i)
        cycle();
    const auto before = kerpow::test::heapBytesInUse();
    for (int i = 0; i < 10; ++i)
        cycle();
    EXPECT_LT (kerpow::test::heapBytesInUse() - before, 64 * 1024) << "bytes still held after 10 editors";
}

// A menu still open when its editor closes answers nobody: its late answer changes nothing.
TEST_F (ChannelFiles, AMenuOpenWhenTheEditorClosesAnswersNobody)
{
    // A file in the slot, so that an answer reaching the closed menu would change something.
    processor.userFiles.loadFromDisk (Channel::clean, Slot::model, files.model.getFullPathName().toStdString());
    processor.userFiles.waitUntilIdle();
    std::function<void (int)> answer;
    {
        const auto editor = open();
        editor->getControls().showMenu = [&] (const juce::PopupMenu&, const juce::PopupMenu::Options&,
                                              std::function<void (int)> chosen) { answer = std::move (chosen); };
        editor->getControls().showFilesMenu (Channel::clean);
    }
    ASSERT_NE (answer, nullptr);
    answer (ChannelFileMenu::loadModel);
    answer (ChannelFileMenu::builtInModel);
    processor.userFiles.waitUntilIdle();
    EXPECT_EQ (fileIn (Channel::clean, Slot::model), "lead.json");
}

namespace
{
// The share of pixels in area (art pixels) that differ between two pictures of the editor by more
// than a few levels in any colour.
float differingShare (const juce::Image& a, const juce::Image& b, juce::Rectangle<float> area, float artScale)
{
    const auto box = (area * artScale).getSmallestIntegerContainer().getIntersection (a.getBounds());
    int differing = 0;
    for (int y = box.getY(); y < box.getBottom(); ++y)
        for (int x = box.getX(); x < box.getRight(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            if (std::abs (p.getRed() - q.getRed()) + std::abs (p.getGreen() - q.getGreen())
                    + std::abs (p.getBlue() - q.getBlue())
                > 24)
                ++differing;
        }
    return (float) differing / (float) std::max (1, box.getWidth() * box.getHeight());
}
} // namespace

// The notice is painted over the mouth on both of the editor's ways to paint a frame: straight,
// before the artwork is ready at the window's size, and from the kept pictures after; once it is
// gone the mouth is the meter's again.
TEST_F (ChannelFiles, TheNoticeIsPaintedOverTheMouthEitherWay)
{
    const auto editor = open();
    editor->getControls().filesMenu (Channel::heavy).drop (files.cabinet);
    processor.userFiles.waitUntilIdle();
    double now = 30.0;
    editor->advanceFrame (now);
    ASSERT_NE (editor->getShownNotice(), nullptr);
    const auto snapshot = [&] {
        return editor->createComponentSnapshot (editor->getLocalBounds()).convertedToFormat (juce::Image::ARGB);
    };

    ASSERT_FALSE (editor->getScaledBackground().isValid());
    const auto straight = snapshot();
    runMessagesFor (400); // the artwork is rebuilt at the window's size
    ASSERT_TRUE (editor->getScaledBackground().isValid());
    const auto kept = snapshot();
    while (editor->getShownNotice() != nullptr)
        editor->advanceFrame (now += 1.0 / 60.0);
    const auto gone = snapshot();

    const auto words = kerpow::ui::StatusCaption::headlineArea();
    const auto scale = editor->getArtScale();
    EXPECT_LT (differingShare (straight, kept, words, scale), 0.02f);
    EXPECT_GT (differingShare (kept, gone, words, scale), 0.05f);
}
