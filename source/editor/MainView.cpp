// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/MainView.h"

#include "editor/Drawing.h"
#include "editor/Palette.h"

#include <cmath>
#include <iterator>

namespace tolva
{
namespace
{
// The three areas that both the layout and the painting are built around (design-space pixels).
// The display and the band controls share visualizerArea; with one band in L/R it is the display's.
const juce::Rectangle<float> presetArea { 360.0f, 26.0f, 280.0f, 32.0f };
const juce::Rectangle<int> visualizerArea { 70, 92, 860, 248 };
const juce::Rectangle<float> panelArea { 70.0f, 398.0f, 860.0f, 222.0f };

// With bands, the display keeps 144 px (three pixels a cell at scale 1) and the strip takes the rest
// below an 8 px gap; in M/S the stereo panel takes the right end of the area, 8 px from the rest.
constexpr int bandDisplayHeight = 144, bandGap = 8, stereoPanelWidth = 116;

// The panel's sections: SATURATION, SHAPE, FILTER and OUTPUT.
constexpr float sectionEdges[] = { 70.0f, 440.0f, 603.0f, 766.0f, 930.0f };

// A knob of dial diameter d sits at y = 486 - d / 2. As each dial's box starts 22 px below its
// knob's top, the dials of both sizes are centred on one line, y = 508.
constexpr float knobRowY = 486.0f;

/** Nearest integer, ties to even, so the layout does not depend on how halves fall. */
int roundEven (float v) noexcept
{
    return (int) std::nearbyint (v);
}

juce::Rectangle<int> knobBounds (float centreX, float width, Knob::Size size)
{
    const auto diameter = (float) Knob::getDialDiameter (size);
    return { roundEven (centreX - width * 0.5f), roundEven (knobRowY - diameter * 0.5f),
             roundEven (width), Knob::getNaturalHeight (size) };
}

// Every tooltip says in a few words what its control does, as "Name: what it does.", and adds the
// gesture where it is not a plain click.
juce::String knobTip (const char* what)
{
    return juce::String (what) + " Drag, Shift for fine, double-click to reset.";
}

const char* const modelTips[] = {
    "Tube: warm, rounded peaks that lean to one side.",
    "Tape: smooth squeeze with softened highs.",
    "Transistor: firm clipping; Heat hardens the knee.",
    "Fuzz: gated, half-rectified fuzz.",
    "Fry: a wave-folder in coarse steps; Heat adds grit.",
};

const char* const displayTips[] = {
    "Display: the saturation curve, with the signal on it. Click for the spectrum.",
    "Display: the output's spectrum. Click for the scope.",
    "Display: input and output waveforms. Click for the curve.",
};

juce::RangedAudioParameter& parameterFor (TolvaAudioProcessor& p, const char* id)
{
    auto* parameter = p.apvts.getParameter (id);
    jassert (parameter != nullptr);
    return *parameter;
}
}

MainView::MainView (TolvaAudioProcessor& p)
    : processor (p),
      bypassButton ("BYPASS", parameterFor (p, "bypass")),
      modelSelector (parameterFor (p, "model")),
      driveKnob (parameterFor (p, "drive"), "Drive", Knob::Size::Large),
      toneKnob (parameterFor (p, "tone"), "Tone", Knob::Size::Large),
      heatKnob (parameterFor (p, "heat"), "Heat", Knob::Size::Large),
      crunchKnob (parameterFor (p, "crunch"), "Crunch", Knob::Size::Small),
      biasKnob (parameterFor (p, "bias"), "Bias", Knob::Size::Small),
      lowCutKnob (parameterFor (p, "lowCut"), "Low Cut", Knob::Size::Small),
      highCutKnob (parameterFor (p, "highCut"), "High Cut", Knob::Size::Small),
      mixKnob (parameterFor (p, "mix"), "Mix", Knob::Size::Small),
      outputKnob (parameterFor (p, "output"), "Output", Knob::Size::Small),
      autoGainButton ("AUTO", parameterFor (p, "autoGain")),
      bandsAttachment (p.bandParameters.getBands(), [this] (float) { layOutBands(); }),
      stereoAttachment (p.bandParameters.getStereoParameter(), [this] (float) { layOutBands(); })
{
    // The look-and-feel draws this box as bare text over the field painted below it.
    presetBox.getProperties().set ("tolvaFlat", true);

    // Program changes go through selectProgram, which also tells the host, so the host's own
    // program parameter never shows a stale program. While the box shows "Default", a user preset
    // or an edited program ("Deep Fry *") no item is selected, so choosing any program, the same
    // one included, loads it. The box loads user presets and runs its actions itself.
    presetBox.onChange = [this]
    {
        const auto id = presetBox.getSelectedId();
        if (id - 1 >= 0)
            processor.selectProgram (id - 1);
    };
    presetBox.onPresetChanged = [this] { timerCallback(); };
    previousButton.onClick = [this] { presetBox.step (-1); };
    nextButton.onClick = [this] { presetBox.step (+1); };
    compareAButton.onClick = [this]
    {
        processor.switchCompareSlot (0);
        timerCallback();
    };
    compareBButton.onClick = [this]
    {
        processor.switchCompareSlot (1);
        timerCallback();
    };

    presetBox.setTooltip ("Preset: factory and your own presets, and saving yours; \" *\" marks an edit.");
    previousButton.setTooltip ("Previous preset.");
    nextButton.setTooltip ("Next preset.");
    compareAButton.setTooltip ("Compare: settings A. Switching keeps the settings you leave.");
    compareBButton.setTooltip ("Compare: settings B. Switching keeps the settings you leave.");
    bypassButton.setTooltip ("Bypass: hear the dry signal, in time with the wet.");
    visualizer.setModeTooltips (juce::StringArray (displayTips, (int) std::size (displayTips)));
    modelSelector.setTooltip ("Model: the character of the saturation.");
    modelSelector.setCellTooltips (juce::StringArray (modelTips, (int) std::size (modelTips)));
    oversamplingBox.setTooltip ("Oversampling: cleaner highs for more CPU and latency; renders can have their own.");
    driveKnob.setTooltip (knobTip ("Drive: gain into the saturation."));
    toneKnob.setTooltip (knobTip ("Tone: tilts the sound darker or brighter."));
    heatKnob.setTooltip (knobTip ("Heat: how hard the model bends the signal."));
    crunchKnob.setTooltip (knobTip ("Crunch: treble lift into the saturation."));
    biasKnob.setTooltip (knobTip ("Bias: shifts the curve for uneven harmonics."));
    lowCutKnob.setTooltip (knobTip ("Low Cut: removes lows before the saturation."));
    highCutKnob.setTooltip (knobTip ("High Cut: tames highs after the saturation."));
    mixKnob.setTooltip (knobTip ("Mix: the saturated signal against the dry."));
    outputKnob.setTooltip (knobTip ("Output: the final level."));
    autoGainButton.setTooltip ("Auto: keeps the level steady as Drive changes.");
    bandsButton.setTooltip ("Bands: split the saturation into bands; L/R or M/S.");
    inputMeter.setTooltip ("IN: input level, left and right.");
    outputMeter.setTooltip ("OUT: output level, left and right.");

    // The switch follows the parameter through its attachment, host automation included.
    bypassButton.onStateChange = [this] { updateBypassShade(); };

    bypassButton.setColour (juce::ToggleButton::tickColourId, Palette::hot);
    autoGainButton.setColour (juce::ToggleButton::tickColourId, Palette::accent);

    // The parameter's own list, so item index = choice index; attached only once the items
    // exist, so the box shows the current choice at once.
    oversamplingBox.addItemList (oversamplingChoices, 1);
    oversamplingAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (
        processor.apvts, "oversampling", oversamplingBox);

    // Later ones lie on top.
    for (auto* c : std::initializer_list<juce::Component*> {
             &presetBox, &previousButton, &nextButton, &compareAButton, &compareBButton, &bypassButton,
             &visualizer, &modelSelector, &oversamplingBox,
             &driveKnob, &toneKnob, &heatKnob, &crunchKnob, &biasKnob, &lowCutKnob, &highCutKnob, &mixKnob, &outputKnob,
             &autoGainButton, &inputMeter, &outputMeter, &bandsButton })
        addAndMakeVisible (*c);

    // Shown by layOutBands once there are bands, or M/S.
    addChildComponent (bandStrip);
    addChildComponent (stereoPanel);

    // The selected band is the editor's: CURVE shows its curve, the strip lights it.
    bandStrip.onBandSelected = [this] (int band)
    {
        visualizer.setSelectedBand (band);
        visualizer.repaint();
    };

    // A focused arrow would step the presets on every Return, a focused box change on every arrow
    // key, while the host waits for its transport keys.
    leaveKeysToTheHost (*this);

    timerCallback();
    updateBypassShade();
    startTimer (100);

    setSize (designWidth, designHeight);
}

MainView::~MainView()
{
    stopTimer();
}

void MainView::leaveKeysToTheHost (juce::Component& component)
{
    component.setWantsKeyboardFocus (false);
    component.setMouseClickGrabsKeyboardFocus (false);

    for (auto* child : component.getChildren())
        leaveKeysToTheHost (*child);
}

//==============================================================================
void MainView::timerCallback()
{
    // A program's plain name selects its item; any other text leaves the box with none selected.
    // The box repaints on every setText, so it is only told of a change.
    if (const auto shown = processor.describeLoadedPreset(); shown != presetBox.getText())
        presetBox.setText (shown, juce::dontSendNotification);
    compareAButton.setToggleState (processor.currentCompareSlot == 0, juce::dontSendNotification);
    compareBButton.setToggleState (processor.currentCompareSlot == 1, juce::dontSendNotification);
}

//==============================================================================
void MainView::resized()
{
    // The name sits between the two arrows, which keep 2 px of the field above and below.
    const auto preset = presetArea.toNearestInt();
    presetBox.setBounds (preset.reduced (34, 2));
    previousButton.setBounds (preset.getX() + 4, preset.getY() + 2, 28, 28);
    nextButton.setBounds (preset.getRight() - 32, preset.getY() + 2, 28, 28);

    compareAButton.setBounds (742, 28, 30, 28);
    compareBButton.setBounds (776, 28, 30, 28);
    bypassButton.setBounds (822, 28, 108, 28);

    inputMeter.setBounds (20, 92, 34, 528);
    outputMeter.setBounds (946, 92, 34, 528);

    modelSelector.setBounds (70, 352, 620, 32);
    oversamplingBox.setBounds (850, 354, 80, 28);

    // Large knobs at one sixth, one half and five sixths of SATURATION; the small ones in
    // pairs at 28 % and 72 % of SHAPE, FILTER and OUTPUT.
    const auto saturationLeft = sectionEdges[0];
    const auto saturationWidth = sectionEdges[1] - sectionEdges[0];
    Knob* const largeKnobs[] = { &driveKnob, &toneKnob, &heatKnob };
    for (int i = 0; i < 3; ++i)
        largeKnobs[i]->setBounds (knobBounds (saturationLeft + saturationWidth * (float) (2 * i + 1) / 6.0f,
                                              116.0f, Knob::Size::Large));

    Knob* const smallKnobs[][2] = { { &crunchKnob, &biasKnob }, { &lowCutKnob, &highCutKnob }, { &mixKnob, &outputKnob } };
    for (int section = 0; section < 3; ++section)
    {
        const auto x1 = sectionEdges[section + 1];
        const auto x2 = sectionEdges[section + 2];
        smallKnobs[section][0]->setBounds (knobBounds (x1 + 0.28f * (x2 - x1), 80.0f, Knob::Size::Small));
        smallKnobs[section][1]->setBounds (knobBounds (x1 + 0.72f * (x2 - x1), 80.0f, Knob::Size::Small));
    }

    // On the section-title row, right of "OUTPUT"; BANDS likewise at the right of SATURATION.
    autoGainButton.setBounds (860, roundEven (panelArea.getY()) + 10, 62, 18);
    bandsButton.setBounds (roundEven (sectionEdges[1]) - 8 - 80, roundEven (panelArea.getY()) + 10, 80, 18);

    layOutBands();
}

juce::Rectangle<int> MainView::displayArea() noexcept
{
    return visualizerArea;
}

MainView::BandsLayout MainView::bandsLayout (int numBands, bool midSide) noexcept
{
    BandsLayout layout;
    auto area = visualizerArea;

    if (midSide)
    {
        layout.stereo = area.removeFromRight (stereoPanelWidth);
        area.removeFromRight (bandGap);
    }

    if (numBands > 1)
    {
        layout.visualizer = area.removeFromTop (bandDisplayHeight);
        area.removeFromTop (bandGap);
        layout.strip = area;
    }
    else
    {
        layout.visualizer = area;
    }

    return layout;
}

void MainView::layOutBands()
{
    const auto& bands = processor.bandParameters;
    const auto layout = bandsLayout (bands.getNumBands(), bands.getStereo() == BandParameters::Stereo::midSide);

    if (visualizer.getBounds() != layout.visualizer)
    {
        visualizer.setBounds (layout.visualizer);
        repaint (visualizerArea.expanded (4));
    }

    bandStrip.setVisible (! layout.strip.isEmpty());
    bandStrip.setBounds (layout.strip);
    stereoPanel.setVisible (! layout.stereo.isEmpty());
    stereoPanel.setBounds (layout.stereo);

    // The display's CURVE follows the strip's selection, which stays below the band count.
    visualizer.setSelectedBand (bandStrip.getSelectedBand());
}

//==============================================================================
void MainView::paint (juce::Graphics& g)
{
    const auto width = (float) getWidth();
    const auto height = (float) getHeight();

    // Background: a warm glow from the upper right, darkening towards the bottom.
    g.fillAll (Palette::background);

    g.setGradientFill (juce::ColourGradient (Palette::glow.withAlpha (0.55f), 640.0f, 210.0f,
                                             Palette::background.withAlpha (0.0f), 1200.0f, 210.0f, true));
    g.fillRect (0.0f, 0.0f, width, height);

    g.setGradientFill (juce::ColourGradient (juce::Colours::transparentBlack, 0.0f, 380.0f,
                                             juce::Colours::black.withAlpha (0.45f), 0.0f, 640.0f, false));
    g.fillRect (0.0f, 0.0f, width, height);

    drawLogoMark (g);

    // Header texts.
    g.setColour (Palette::textBright);
    g.setFont (makeFont (28.0f, 0.42f));
    g.drawText ("TOLVA", juce::Rectangle<float> { 64.0f, 16.0f, 220.0f, 30.0f }, juce::Justification::centredLeft, false);

    g.setColour (Palette::textDim);
    g.setFont (makeFont (10.0f, 0.38f));
    g.drawText (juce::String ("Quarrin Industries").toUpperCase(), juce::Rectangle<float> { 65.0f, 46.0f, 260.0f, 14.0f },
                juce::Justification::centredLeft, false);

    g.setColour (Palette::textFaint.brighter (0.3f));
    g.setFont (makeFont (11.0f, 0.04f));
    g.drawText ("Saturation & distortion, warm to extreme", juce::Rectangle<float> { 65.0f, 60.0f, 280.0f, 14.0f },
                juce::Justification::centredLeft, false);

    // Preset field: caption, field, outline, and the separators between the arrows and the name.
    g.setColour (Palette::textDim);
    g.setFont (makeFont (10.0f, 0.3f));
    g.drawText ("PRESET", juce::Rectangle<float> { presetArea.getX(), 10.0f, presetArea.getWidth(), 14.0f },
                juce::Justification::centred, false);

    g.setColour (Palette::surface.withAlpha (0.85f));
    g.fillRoundedRectangle (presetArea, 4.0f);

    g.setColour (Palette::outline);
    g.drawRoundedRectangle (presetArea.reduced (0.5f), 4.0f, 1.0f);

    g.setColour (Palette::divider);
    const auto separatorTop = presetArea.getY() + 6.0f;
    const auto separatorBottom = presetArea.getBottom() - 6.0f;
    g.drawVerticalLine ((int) (presetArea.getX() + 34.0f), separatorTop, separatorBottom);
    g.drawVerticalLine ((int) (presetArea.getRight() - 35.0f), separatorTop, separatorBottom);

    // Compare caption, in the preset caption's font, above the "A" and "B" buttons.
    g.setColour (Palette::textDim);
    g.drawText ("A / B", juce::Rectangle<float> { 742.0f, 10.0f, 64.0f, 14.0f }, juce::Justification::centred, false);

    // Visualizer frame, and the oversampling caption ending 8 px left of its box.
    g.setColour (Palette::outline);
    g.drawRoundedRectangle (visualizer.getBounds().toFloat().expanded (1.5f), 7.0f, 1.0f);

    g.setColour (Palette::textDim);
    g.setFont (makeFont (10.0f, 0.28f));
    g.drawText ("OVERSAMPLING", juce::Rectangle<float> { 700.0f, 354.0f, 142.0f, 28.0f },
                juce::Justification::centredRight, false);

    // Control panel: drop shadow, fill, outline, section dividers and titles.
    g.setColour (juce::Colours::black.withAlpha (0.35f));
    g.fillRoundedRectangle (panelArea.translated (0.0f, 3.0f).expanded (2.0f), 10.0f);

    g.setColour (Palette::surface.withAlpha (0.92f));
    g.fillRoundedRectangle (panelArea, 9.0f);

    g.setColour (Palette::outline);
    g.drawRoundedRectangle (panelArea.reduced (0.5f), 9.0f, 1.0f);

    g.setColour (Palette::divider);
    for (int i = 1; i <= 3; ++i)
        g.drawVerticalLine ((int) sectionEdges[i], panelArea.getY() + 16.0f, panelArea.getBottom() - 16.0f);

    // "OUTPUT" is centred over the part of its section left of the "AUTO" toggle.
    g.setFont (makeFont (11.0f, 0.34f));
    drawSectionTitle (g, "SATURATION", sectionEdges[0], sectionEdges[1]);
    drawSectionTitle (g, "SHAPE", sectionEdges[1], sectionEdges[2]);
    drawSectionTitle (g, "FILTER", sectionEdges[2], sectionEdges[3]);
    drawSectionTitle (g, "OUTPUT", sectionEdges[3], 866.0f);
}

void MainView::paintOverChildren (juce::Graphics& g)
{
    if (! bypassShaded)
        return;

    g.setColour (Palette::background.withAlpha (bypassShadeAlpha));
    g.fillRoundedRectangle (visualizer.getBounds().toFloat(), 6.0f);
    g.fillRoundedRectangle (panelArea, 9.0f);

    // The band controls belong to the saturation as the panel's do: each column, and the stereo panel.
    if (bandStrip.isVisible())
        for (int band = 0; band < processor.bandParameters.getNumBands(); ++band)
            g.fillRoundedRectangle (bandStrip.getColumn (band).getBounds().toFloat() + bandStrip.getPosition().toFloat(), 5.0f);

    if (stereoPanel.isVisible())
        g.fillRoundedRectangle (stereoPanel.getBounds().toFloat(), 7.0f);
}

void MainView::updateBypassShade()
{
    if (bypassButton.getToggleState() == bypassShaded)
        return;

    bypassShaded = bypassButton.getToggleState();
    repaint (visualizerArea);
    repaint (panelArea.getSmallestIntegerContainer());
}

void MainView::drawSectionTitle (juce::Graphics& g, const juce::String& text, float x1, float x2) const
{
    g.setColour (Palette::textDim.brighter (0.15f));
    g.drawText (text, juce::Rectangle<float> { x1, panelArea.getY() + 10.0f, x2 - x1, 18.0f },
                juce::Justification::centred, false);
}
}
