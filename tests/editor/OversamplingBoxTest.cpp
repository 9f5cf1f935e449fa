// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/EditorFixture.h"
#include "editor/OversamplingBox.h"
#include "processor/ChainTestSupport.h"
#include "support/PictureFolder.h"
#include "widgets/WidgetTestSupport.h"

#include <functional>

using namespace tolva::test;
using tolva::RenderOversampling;

namespace
{
using OversamplingBox = EditorFixture;
}

// The menu lists the live factors with the box's choice ticked, then the render group with the
// processor's setting ticked, then alias suppression ticked while it is on, whichever way each setting
// was last set.
TEST_F (OversamplingBox, TheMenuHasTheLiveFactorsAndTheRenderGroupWithTheirTicks)
{
    auto& oversampling = controlAs<tolva::OversamplingBox> (oversamplingBox);

    struct Case { std::function<void()> change; const char* expected; const char* what; };
    const Case cases[] = {
        { [] {}, "1x, 2x, 4x *, 8x, # When rendering, Same *, 8x, 16x, -, Alias suppression *", "a fresh instance" },
        { [&] { processor->setRenderOversampling (RenderOversampling::x16); },
          "1x, 2x, 4x *, 8x, # When rendering, Same, 8x, 16x *, -, Alias suppression *", "the processor set to 16x" },
        { [&] { set (*processor, "oversampling", 0.0f); },
          "1x *, 2x, 4x, 8x, # When rendering, Same, 8x, 16x *, -, Alias suppression *", "the host moves the parameter to 1x" },
        { [&] { processor->setAntiAliasing (false); },
          "1x *, 2x, 4x, 8x, # When rendering, Same, 8x, 16x *, -, Alias suppression", "the processor's suppression turned off" },
        { [&] { load (*processor, framedText ("<TOLVA renderOversampling=\"8x\" antiAliasing=\"on\"/>")); },
          "1x, 2x, 4x *, 8x, # When rendering, Same, 8x *, 16x, -, Alias suppression *",
          "a loaded state at 8x with suppression, its parameters at their defaults" },
        { [&] { load (*processor, framedText ("<TOLVA renderOversampling=\"16x\"/>")); },
          "1x, 2x, 4x *, 8x, # When rendering, Same, 8x, 16x *, -, Alias suppression", "a state saved before suppression existed" },
    };

    for (const auto& c : cases)
    {
        c.change();
        EXPECT_EQ (describeMenu (oversampling.createMenu()), juce::String (c.expected)) << c.what;
    }
}

// Picking in the menu: a live factor sets the parameter; a render choice sets only the render
// setting, and "Alias suppression" only turns suppression over, so the box keeps showing the live factor
// and has still only the four live items.
TEST_F (OversamplingBox, PickingSetsTheParameterOrTheRenderSetting)
{
    auto& oversampling = controlAs<tolva::OversamplingBox> (oversamplingBox);
    constexpr int renderId = tolva::OversamplingBox::firstRenderItemId;

    constexpr int suppressionId = tolva::OversamplingBox::antiAliasingItemId;

    struct Case { int itemId; int parameter; RenderOversampling setting; bool antiAliasing; const char* shown; const char* what; };
    const Case cases[] = {
        { renderId + 2, 2, RenderOversampling::x16, true, "4x", "When rendering: 16x" },
        { 4, 3, RenderOversampling::x16, true, "8x", "live 8x" },
        { suppressionId, 3, RenderOversampling::x16, false, "8x", "Alias suppression, ticked: off" },
        { renderId + 1, 3, RenderOversampling::x8, false, "8x", "When rendering: 8x" },
        { 0, 3, RenderOversampling::x8, false, "8x", "the menu dismissed" },
        { suppressionId, 3, RenderOversampling::x8, true, "8x", "Alias suppression, not ticked: on" },
        { renderId + 0, 3, RenderOversampling::same, true, "8x", "When rendering: Same" },
        { 1, 0, RenderOversampling::same, true, "1x", "live 1x" },
    };

    for (const auto& c : cases)
    {
        oversampling.chooseMenuItem (c.itemId);
        EXPECT_EQ ((int) raw (*processor, "oversampling"), c.parameter) << c.what;
        EXPECT_EQ (processor->getRenderOversampling(), c.setting) << c.what;
        EXPECT_EQ (processor->getAntiAliasing(), c.antiAliasing) << c.what;
        EXPECT_EQ (oversampling.getText(), c.shown) << c.what;
        EXPECT_EQ (oversampling.getNumItems(), 4) << c.what << ": keys and wheel step the live factors only";
    }
}

// Clicking the box opens that menu, all ten entries, on screen as a window of its own; dismissing
// it changes nothing.
TEST_F (OversamplingBox, OpensTheWholeMenuOnScreen)
{
    editor->addToDesktop (0);
    editor->toFront (false);
    runMessageLoop (50);

    auto& oversampling = controlAs<tolva::OversamplingBox> (oversamplingBox);
    const auto findMenu = []() -> juce::Component*
    {
        for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
            if (auto* c = juce::Desktop::getInstance().getComponent (i); c->getName() == "menu" && c->isShowing())
                return c;
        return nullptr;
    };

    oversampling.showPopup();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return findMenu() != nullptr; }));
    EXPECT_GE (findMenu()->getHeight(), 8 * oversampling.getHeight())
        << "the live factors, the heading, the render choices and alias suppression";

    juce::PopupMenu::dismissAllActiveMenus();
    EXPECT_TRUE (runMessageLoopUntil ([&] { return findMenu() == nullptr; }));
    EXPECT_EQ ((int) raw (*processor, "oversampling"), 2);
    EXPECT_EQ (processor->getRenderOversampling(), RenderOversampling::same);
    EXPECT_TRUE (processor->getAntiAliasing());
    editor->removeFromDesktop();
}

// Writes the editor with the box's menu open over it, for a person to look at, into the folder
// pictureFolder() names; not part of the suite.
TEST_F (OversamplingBox, DISABLED_WritesTheOpenMenu)
{
    const auto folder = tolva::test::pictureFolder();
    ASSERT_TRUE (folder.isDirectory());

    editor->addToDesktop (0);
    editor->toFront (false);
    runMessageLoop (50);

    auto& oversampling = controlAs<tolva::OversamplingBox> (oversamplingBox);
    processor->setRenderOversampling (RenderOversampling::x16);
    const auto editorImage = snapshot();
    oversampling.showPopup();

    const auto findMenu = []() -> juce::Component*
    {
        for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
            if (auto* c = juce::Desktop::getInstance().getComponent (i); c->getName() == "menu" && c->isShowing())
                return c;
        return nullptr;
    };
    ASSERT_TRUE (runMessageLoopUntil ([&] { return findMenu() != nullptr; }));
    auto* menu = findMenu();

    // The menu may reach past the editor's edge, so the picture holds both.
    const auto editorArea = editor->getScreenBounds();
    const auto area = editorArea.getUnion (menu->getScreenBounds());
    juce::Image image (juce::Image::ARGB, area.getWidth(), area.getHeight(), true);
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colours::grey);
        g.drawImageAt (editorImage, editorArea.getX() - area.getX(), editorArea.getY() - area.getY());
        g.setOrigin (menu->getScreenPosition() - area.getPosition());
        g.reduceClipRegion (menu->getLocalBounds()); // the menu's background fills whatever it may
        menu->paintEntireComponent (g, false);
    }

    const auto file = folder.getChildFile ("tolva-oversampling-menu.png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    juce::PNGImageFormat().writeImageToStream (image, out);

    juce::PopupMenu::dismissAllActiveMenus();
    runMessageLoopUntil ([&] { return findMenu() == nullptr; });
    editor->removeFromDesktop();
}
