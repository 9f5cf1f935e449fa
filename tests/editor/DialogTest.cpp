// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/Dialog.h"

#include "editor/Palette.h"
#include "editor/TolvaLookAndFeel.h"
#include "widgets/WidgetTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using tolva::Dialog;
namespace Palette = tolva::Palette;

namespace
{
/** A dialog over a view of the editor's design size, in the editor's look, remembering its answers. */
struct Open
{
    // The callback captures `this`, so an Open has to stay at one address while its dialog lives;
    // the declared destructor and the unique_ptr member rule out implicit moves and copies.
    explicit Open (Dialog::Options options)
    {
        // Set on the view, not on the dialog: a JUCE component without a look of its own takes its
        // parent's, so the dialog picks this one up once it is added below.
        view.setLookAndFeel (&lookAndFeel);
        view.setBounds (0, 0, 1000, 640);
        dialog = std::make_unique<Dialog> (std::move (options), [this] (bool confirmed, const juce::String& text)
        {
            answers.push_back ({ confirmed, text });
        });
        view.addAndMakeVisible (*dialog);
        dialog->setBounds (view.getLocalBounds());
    }

    ~Open()
    {
        // The dialog goes first, while the answers its callback appends to still exist. Left to
        // member order, `answers`, declared last, would be destroyed before it.
        dialog.reset();
        view.setLookAndFeel (nullptr);
    }

    // One call of the dialog's callback, so the size of `answers` counts how often the dialog has
    // answered.
    struct Answer
    {
        bool confirmed;
        juce::String text;
    };

    // Declared before the view so that it is destroyed after it.
    tolva::TolvaLookAndFeel lookAndFeel;
    juce::Component view;
    std::unique_ptr<Dialog> dialog;
    std::vector<Answer> answers;
};

// The starting text "Big Fuzz" passes the check, so a test can confirm at once without typing; a
// text with a slash in it is the one kind that fails.
Dialog::Options nameEntry()
{
    Dialog::Options options;
    options.title = "Save preset as";
    options.confirmText = "Save";
    options.cancelText = "Cancel";
    options.hasTextField = true;
    options.text = "Big Fuzz";
    options.check = [] (const juce::String& text)
    {
        return text.containsChar ('/') ? juce::Result::fail ("a preset name cannot contain \"/\"") : juce::Result::ok();
    };
    return options;
}
}

// The field is checked as it is typed; the default button does nothing while the check fails, and
// answers once with the text when it passes.
TEST (Dialog, ANameIsCheckedAsItIsTypedAndAnsweredOnce)
{
    Open open (nameEntry());
    auto& field = open.dialog->getTextField();
    EXPECT_EQ (field.getText(), "Big Fuzz");
    EXPECT_EQ (open.dialog->getProblem(), "");

    // A typed change reaches the dialog as the field's change message; the framework posts it.
    field.setText ("Bass/Big", false);
    // Passing false to setText sends no change message, so this direct call is what makes the
    // dialog run its check.
    field.onTextChange();
    EXPECT_EQ (open.dialog->getProblem(), "a preset name cannot contain \"/\"") << "shown under the field as it is typed";

    open.dialog->getConfirmButton().onClick();
    EXPECT_TRUE (open.answers.empty()) << "a name that fails its check is not taken";

    field.setText ("Big Bass", false);
    field.onTextChange();
    EXPECT_EQ (open.dialog->getProblem(), "");
    // Calling an empty std::function throws, so the test stops here if the dialog has not hooked
    // up Return.
    ASSERT_NE (field.onReturnKey, nullptr);
    field.onReturnKey(); // Return in the field
    ASSERT_EQ (open.answers.size(), 1u);
    EXPECT_TRUE (open.answers[0].confirmed);
    EXPECT_EQ (open.answers[0].text, "Big Bass");

    // Open's callback leaves the dialog alive, so these calls reach a dialog that has already
    // answered, and the count must stay at 1.
    open.dialog->cancel();
    open.dialog->confirm();
    EXPECT_EQ (open.answers.size(), 1u) << "one answer, whatever comes after";
}

TEST (Dialog, EscapeAndCancelAnswerNoAndKeysStayInTheDialog)
{
    struct Case { std::function<void (Dialog&)> act; bool confirmed; const char* what; };
    const Case cases[] = {
        { [] (Dialog& d) { d.getCancelButton().onClick(); }, false, "the cancel button" },
        { [] (Dialog& d) { d.getTextField().onEscapeKey(); }, false, "Escape in the field" },
        { [] (Dialog& d) { d.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)); }, false, "Escape on the dialog" },
        { [] (Dialog& d) { d.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)); }, true, "Return on the dialog" },
    };

    for (const auto& c : cases)
    {
        // A dialog answers only once, so each case needs a fresh one.
        Open open (nameEntry());
        c.act (*open.dialog);
        ASSERT_EQ (open.answers.size(), 1u) << c.what;
        EXPECT_EQ (open.answers[0].confirmed, c.confirmed) << c.what;
    }

    Open open (nameEntry());
    // Returning true from keyPressed marks the key as used, which stops JUCE from offering it to
    // the parent components.
    EXPECT_TRUE (open.dialog->keyPressed (juce::KeyPress ('a'))) << "a letter goes nowhere else while the dialog is open";
    EXPECT_TRUE (open.dialog->keyPressed (juce::KeyPress (juce::KeyPress::spaceKey)));
    EXPECT_TRUE (open.answers.empty());
    EXPECT_FALSE (open.dialog->getConfirmButton().getWantsKeyboardFocus()) << "a click on a button leaves the keys where they are";
}

// A message has one button; Escape presses it too.
TEST (Dialog, AMessageHasOneButtonThatEscapePresses)
{
    Dialog::Options options;
    options.title = "Cannot save the preset";
    options.message = "folder /x is not writable (permission denied)";
    // No button texts and no text field were set, so the checks below rest on the defaults of
    // Options: an "OK" button and a hidden cancel button.
    Open open (options);

    EXPECT_FALSE (open.dialog->getCancelButton().isVisible());
    EXPECT_EQ (open.dialog->getConfirmButton().getButtonText(), "OK");
    open.dialog->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    ASSERT_EQ (open.answers.size(), 1u);
}

// The answer may delete the dialog, as its owner does.
TEST (Dialog, TheAnswerMayDeleteTheDialog)
{
    // Built without Open, whose callback keeps the dialog; here the callback must be able to
    // destroy it.
    juce::Component view;
    view.setBounds (0, 0, 1000, 640);
    std::unique_ptr<Dialog> dialog;
    int answers = 0;
    dialog = std::make_unique<Dialog> (nameEntry(), [&] (bool, const juce::String&)
    {
        // Counted before the reset, because destroying the dialog may also destroy this lambda and
        // the references it captured.
        ++answers;
        dialog.reset();
    });
    view.addAndMakeVisible (*dialog);
    dialog->setBounds (view.getLocalBounds());

    // The dialog is gone before this call returns, so whatever runs in Dialog after the callback
    // must not touch its members.
    dialog->getConfirmButton().onClick();
    EXPECT_EQ (answers, 1);
    EXPECT_EQ (dialog, nullptr);
}

// A veil over the whole view, and the panel in the middle of it with its field and its buttons.
TEST (Dialog, PaintsAPanelOverAVeil)
{
    Open open (nameEntry());
    const auto image = tolva::test::paintComponent (open.view);
    const auto panel = open.dialog->getPanelBounds();

    // The view is 1000 x 640, so its centre is (500, 320).
    EXPECT_EQ (panel.getCentre(), juce::Point<int> (500, 320)) << "centred in the view";
    EXPECT_EQ (panel.getWidth(), Dialog::panelWidth);
    // Over black, a 0.72 veil leaves 0.72 of each background channel: a channel of 100 would show
    // as 72. The checks allow a difference of 1 for rounding.
    const auto veil = juce::Colours::black.overlaidWith (Palette::background.withAlpha (0.72f));
    const auto shown = image.getPixelAt (20, 20);
    EXPECT_NEAR (shown.getRed(), veil.getRed(), 1);
    EXPECT_NEAR (shown.getGreen(), veil.getGreen(), 1);
    EXPECT_NEAR (shown.getBlue(), veil.getBlue(), 1) << "the veil over what lies beneath";
    // Compared exactly, so the sampled pixel must be plain fill, clear of text and of blended
    // edges; moving the panel's contents can break this.
    EXPECT_EQ (image.getPixelAt (panel.getX() + 6, panel.getCentreY()), Palette::surface) << "the panel";

    const auto field = open.dialog->getTextField().getBounds();
    EXPECT_TRUE (panel.contains (field));
    EXPECT_TRUE (panel.contains (open.dialog->getConfirmButton().getBounds()));
    EXPECT_TRUE (panel.contains (open.dialog->getCancelButton().getBounds()));
    EXPECT_LT (open.dialog->getCancelButton().getX(), open.dialog->getConfirmButton().getX()) << "the default button last";
    EXPECT_EQ (image.getPixelAt (field.getX() + 3, field.getCentreY()), Palette::background) << "the field";
}
