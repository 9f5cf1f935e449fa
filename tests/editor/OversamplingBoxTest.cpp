// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/EditorFixture.h"
#include "editor/OversamplingBox.h"
#include "processor/ChainTestSupport.h"

#include <functional>

using namespace tolva::test;
using tolva::RenderOversampling;

namespace
{
using OversamplingBox = EditorFixture;

/** The menu's entries in order, "4x *" for a ticked item and "# When rendering" for a heading. */
juce::String describe (const juce::PopupMenu& menu)
{
    juce::StringArray lines;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        lines.add (item.isSectionHeader ? "# " + item.text : item.text + (item.isTicked ? " *" : ""));
    }
    return lines.joinIntoString (", ");
}
}

// The menu lists the live factors with the box's choice ticked, then the render group with the
// processor's setting ticked, whichever way that setting was last set.
TEST_F (OversamplingBox, TheMenuHasTheLiveFactorsAndTheRenderGroupWithTheirTicks)
{
    auto& oversampling = controlAs<tolva::OversamplingBox> (oversamplingBox);

    struct Case { std::function<void()> change; const char* expected; const char* what; };
    const Case cases[] = {
        { [] {}, "1x, 2x, 4x *, 8x, # When rendering, Same *, 8x, 16x", "a fresh instance" },
        { [&] { processor->setRenderOversampling (RenderOversampling::x16); },
          "1x, 2x, 4x *, 8x, # When rendering, Same, 8x, 16x *", "the processor set to 16x" },
        { [&] { set (*processor, "oversampling", 0.0f); },
          "1x *, 2x, 4x, 8x, # When rendering, Same, 8x, 16x *", "the host moves the parameter to 1x" },
        { [&] { load (*processor, framedText ("<TOLVA renderOversampling=\"8x\"/>")); },
          "1x, 2x, 4x *, 8x, # When rendering, Same, 8x *, 16x", "a loaded state at 8x, its parameters at their defaults" },
    };

    for (const auto& c : cases)
    {
        c.change();
        EXPECT_EQ (describe (oversampling.createMenu()), juce::String (c.expected)) << c.what;
    }
}

// Picking in the menu: a live factor sets the parameter; a render choice sets only the render
// setting, so the box keeps showing the live factor and has still only the four live items.
TEST_F (OversamplingBox, PickingSetsTheParameterOrTheRenderSetting)
{
    auto& oversampling = controlAs<tolva::OversamplingBox> (oversamplingBox);
    constexpr int renderId = tolva::OversamplingBox::firstRenderItemId;

    struct Case { int itemId; int parameter; RenderOversampling setting; const char* shown; const char* what; };
    const Case cases[] = {
        { renderId + 2, 2, RenderOversampling::x16, "4x", "When rendering: 16x" },
        { 4, 3, RenderOversampling::x16, "8x", "live 8x" },
        { renderId + 1, 3, RenderOversampling::x8, "8x", "When rendering: 8x" },
        { 0, 3, RenderOversampling::x8, "8x", "the menu dismissed" },
        { renderId + 0, 3, RenderOversampling::same, "8x", "When rendering: Same" },
        { 1, 0, RenderOversampling::same, "1x", "live 1x" },
    };

    for (const auto& c : cases)
    {
        oversampling.chooseMenuItem (c.itemId);
        EXPECT_EQ ((int) raw (*processor, "oversampling"), c.parameter) << c.what;
        EXPECT_EQ (processor->getRenderOversampling(), c.setting) << c.what;
        EXPECT_EQ (oversampling.getText(), c.shown) << c.what;
        EXPECT_EQ (oversampling.getNumItems(), 4) << c.what << ": keys and wheel step the live factors only";
    }
}

// Clicking the box opens that menu, all eight entries, on screen as a window of its own; dismissing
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
    EXPECT_GE (findMenu()->getHeight(), 7 * oversampling.getHeight()) << "the live factors, the heading and the render choices";

    juce::PopupMenu::dismissAllActiveMenus();
    EXPECT_TRUE (runMessageLoopUntil ([&] { return findMenu() == nullptr; }));
    EXPECT_EQ ((int) raw (*processor, "oversampling"), 2);
    EXPECT_EQ (processor->getRenderOversampling(), RenderOversampling::same);
    editor->removeFromDesktop();
}
