// The functions the page calls. Each answers at once, exactly once; missing or wrong arguments read
// as the framework's conversions give them (0, false, empty text).
#include "editor/PluginEditor.h"
#include "editor/PlatformView.h"
#include "editor/linux/SystemBrowser.h"

namespace
{
using Options = kavro::web::WebBrowserComponent::Options;

// What the page passed. Reading past the end gives a void value, so a missing argument converts
// like any other wrong one; a function that must not act on a guess checks `has` first.
class PageArguments
{
public:
    explicit PageArguments (const juce::Array<juce::var>& passed) : values (passed) {}

    bool has (int count) const { return values.size() >= count; }
    juce::var operator[] (int index) const { return values[index]; }
    juce::String text (int index) const { return values[index].toString(); }
    // NaN and infinities read as 0, and numbers beyond the int range stop at its ends: 1e12 gives
    // 2147483647.
    int integer (int index) const { return KavroLabAudioProcessorEditor::saturatedInt (values[index]); }
    bool flag (int index) const { return (bool) values[index]; }

private:
    // Refers to the caller's array, so a PageArguments is good only during the call. Work put off
    // with callAsync captures converted values, never this object.
    const juce::Array<juce::var>& values;
};

using PageFunction = std::function<juce::var (const PageArguments&)>;

// Registers each function so that its result completes the call: a path that forgets to complete,
// or completes twice, cannot be written.
Options withFunctions (Options options, std::initializer_list<std::pair<const char*, PageFunction>> functions)
{
    // Each step returns options extended by one function. The function is copied into the lambda
    // because the initializer list is gone once this call returns, long before the page calls
    // anything.
    for (const auto& [name, function] : functions)
        options = options.withNativeFunction (
            name,
            [function = function] (const juce::Array<juce::var>& args,
                                   kavro::web::WebBrowserComponent::NativeFunctionCompletion complete)
            { complete (function (PageArguments (args))); });
    return options;
}

// A preset function: answers `withoutPresets` when the plug-in has no preset manager.
PageFunction presetFunction (kavro::PresetManager* presets, juce::var withoutPresets,
                             std::function<juce::var (kavro::PresetManager&, const PageArguments&)> function)
{
    // The null check runs at each call, but the pointer and the fallback answer are fixed when the
    // function is registered.
    return [presets, withoutPresets, function = std::move (function)] (const PageArguments& args)
    { return presets != nullptr ? function (*presets, args) : withoutPresets; };
}

// The answer { ok: false }, given by savePreset both without a preset manager and when the page
// passes fewer than two arguments. The returned var takes over the reference-counted object.
juce::var saveFailure()
{
    auto* result = new juce::DynamicObject();
    result->setProperty ("ok", false);
    return result;
}

// Turns the outcome of an undo or redo into an object the page can read; undoEdit and redoEdit
// answer in this one shape.
juce::var editReport (const KavroLabAudioProcessor::EditReport& report)
{
    auto* result = new juce::DynamicObject();
    result->setProperty ("applied", report.applied);
    result->setProperty ("kind", report.kind);
    result->setProperty ("name", report.name);
    result->setProperty ("count", report.count);
    return result;
}
} // namespace

// Runs inside the constructor, while webComponent's options are being put together. The lambdas
// are only stored here and use the editor later, when the page calls them.
Options KavroLabAudioProcessorEditor::withNativeFunctions (const Options& initial)
{
    // Read once: the preset functions keep this pointer, so the manager has to exist before the
    // editor is built and stay alive as long as the web view can call them.
    auto* presets = processorRef.presetManager.get();
    using SafeEditor = juce::Component::SafePointer<KavroLabAudioProcessorEditor>;

    return withFunctions (
        initial,
        {
            { "setEditorSize",
              [this] (const PageArguments& args)
              {
                  // The resize waits for a later message, so this call is answered first. The
                  // editor may have closed by then, which the SafePointer shows as null. Both
                  // sizes are converted and clamped now, while the arguments still exist.
                  if (args.has (2))
                      juce::MessageManager::callAsync (
                          [editor = SafeEditor (this), width = clampSize (args[0]), height = clampSize (args[1])]
                          {
                              if (editor != nullptr)
                                  editor->applyEditorSize (width, height);
                          });
                  return juce::var();
              } },
            { "getUiSettings", [this] (const PageArguments&) { return loadUiSettings(); } },
            { "getPluginVersion", [] (const PageArguments&) { return juce::var (JucePlugin_VersionString); } },
            { "setUiSetting",
              [this] (const PageArguments& args)
              {
                  if (args.has (2))
                  {
                      const auto key = args.text (0);
                      storeUiSettings ({ { key, args[1] } });
                      // The theme also takes effect at once: paint() fills with the colour that
                      // whiteTheme selects, and the web view's background follows if the editor is
                      // showing. Any text other than "white" means the dark theme.
                      if (key == "theme")
                      {
                          whiteTheme = args.text (1) == "white";
                          repaint();
                          if (isShowing())
                              kavro::tintWebViewBackground (webComponent, whiteTheme);
                      }
                  }
                  return juce::var();
              } },
            { "setOversampling",
              [this] (const PageArguments& args)
              {
                  // Put off like the resize, with the index converted now and the editor checked
                  // again when the message arrives.
                  if (args.has (1))
                      juce::MessageManager::callAsync (
                          [editor = SafeEditor (this), index = args.integer (0)]
                          {
                              if (editor != nullptr)
                                  editor->processorRef.setOversamplingIndex (index);
                          });
                  return juce::var();
              } },
            { "autoGain", [this] (const PageArguments&) { return juce::var (applyAutoGain()); } },
            { "randomizePatch",
              [this] (const PageArguments& args)
              {
                  // Called without an argument, the mode is "roll". A missing randomizer answers
                  // false before randomize() is reached.
                  const auto mode = args.has (1) ? args.text (0) : juce::String ("roll");
                  return juce::var (processorRef.randomizer != nullptr && processorRef.randomize (mode));
              } },
            { "getPresetList",
              presetFunction (presets, {},
                              [] (kavro::PresetManager& manager, const PageArguments&)
                              { return manager.getStateForUI(); }) },
            { "loadPreset",
              presetFunction (presets, false,
                              [this] (kavro::PresetManager&, const PageArguments& args)
                              { return juce::var (args.has (1) && processorRef.loadPreset (args.text (0))); }) },
            { "loadAdjacent",
              presetFunction (presets, true,
                              [this] (kavro::PresetManager&, const PageArguments& args)
                              {
                                  // The answer is true with or without an argument, so it tells
                                  // the page that the call was handled, not that another preset
                                  // was loaded.
                                  if (args.has (1))
                                      processorRef.loadAdjacentPreset (args.integer (0));
                                  return juce::var (true);
                              }) },
            { "savePreset",
              presetFunction (presets, saveFailure(),
                              [] (kavro::PresetManager& manager, const PageArguments& args)
                              {
                                  // Only the first two texts are required; the third and fourth
                                  // read as empty when the page leaves them out.
                                  return args.has (2)
                                      ? manager.savePreset (args.text (0), args.text (1), args.text (2), args.text (3))
                                      : saveFailure();
                              }) },
            { "deletePreset",
              presetFunction (presets, false,
                              [] (kavro::PresetManager& manager, const PageArguments& args)
                              {
                                  // A missing argument reads as empty text, so this one test
                                  // refuses both a missing and an empty key.
                                  const auto key = args.text (0);
                                  return juce::var (key.isNotEmpty() && manager.deletePreset (key));
                              }) },
            { "renamePreset",
              presetFunction (presets, false,
                              [] (kavro::PresetManager& manager, const PageArguments& args) {
                                  // Both texts must be passed, otherwise a forgotten name would
                                  // reach the manager as an empty one.
                                  return juce::var (args.has (2)
                                                    && manager.renamePreset (args.text (0), args.text (1)));
                              }) },
            { "setFavorite",
              presetFunction (presets, true,
                              [] (kavro::PresetManager& manager, const PageArguments& args)
                              {
                                  if (args.has (2) && args.text (0).isNotEmpty())
                                      manager.setFavorite (args.text (0), args.flag (1));
                                  return juce::var (true);
                              }) },
            { "getMacroNames", [this] (const PageArguments&) { return macroNamesVar(); } },
            { "setMacroName",
              [this] (const PageArguments& args)
              {
                  // Needs both arguments: a missing index would read as 0 and a missing name as
                  // empty text, renaming a macro the page did not mean.
                  if (args.has (2))
                      processorRef.renameMacro (args.integer (0), args.text (1));
                  return juce::var();
              } },
            { "undoEdit", [this] (const PageArguments&) { return editReport (processorRef.undoEdit()); } },
            { "redoEdit", [this] (const PageArguments&) { return editReport (processorRef.redoEdit()); } },
            { "getEditHistory",
              [this] (const PageArguments&)
              {
                  auto* result = new juce::DynamicObject();
                  result->setProperty ("canUndo", processorRef.canUndoEdit());
                  result->setProperty ("canRedo", processorRef.canRedoEdit());
                  return juce::var (result);
              } },
            { "setKeyboardOwner",
              [this] (const PageArguments& args)
              {
                  // A missing flag reads as false and gives the keyboard back to the editor. The
                  // request is marked pending before the attempt, because applyKeyboardOwner()
                  // clears the mark only once it has found a target; with no native window or page
                  // window yet, the mark stays and timerCallback() tries again.
                  keyboardToPage = args.flag (0);
                  keyboardFocusPending = true;
                  if (! applyingKeyboardFocus)
                      applyKeyboardOwner();
                  return juce::var();
              } },
            { "openURL",
              [] (const PageArguments& args)
              {
                  kavro::openInSystemBrowser (args.text (0).trim()); // anything but a clean https address is ignored
                  return juce::var();
              } },
        });
}

// Sets the volume so that the output level meets the input level, from one reading of the meters.
// Returns false and leaves the volume alone when there is too little signal to compare.
bool KavroLabAudioProcessorEditor::applyAutoGain()
{
    const auto levels = processorRef.meterLevels();
    const auto input = levels.input;
    const auto mixed = levels.preVolume;
    // Finiteness is tested first, as NaN would pass both comparisons. The floors, 0.001 (-60 dB)
    // and 1.0e-6 (-120 dB), keep near silence from setting a gain and the division below away from
    // zero.
    if (! std::isfinite (input) || ! std::isfinite (mixed) || input < 0.001f || mixed < 1.0e-6f)
        return false;

    // The result replaces the current volume instead of adding to it, so preVolume has to be a
    // level the volume has not touched. Input 0.5 against 0.25 is a ratio of 2, about +6 dB; 0.5
    // against 0.05 is +20 dB and stops at 12.
    const auto gainDb = juce::jlimit (-36.0f, 12.0f, juce::Decibels::gainToDecibels (input / mixed, -100.0f));
    if (auto* volume = processorRef.apvts.getParameter ("volume"))
    {
        // The gesture brackets the change, so that the host takes it as one edit by the user. The
        // parameter is set in its normalised 0 to 1 range, hence the conversion from decibels.
        volume->beginChangeGesture();
        volume->setValueNotifyingHost (volume->convertTo0to1 (gainDb));
        volume->endChangeGesture();
    }
    return true;
}

// Expects sizes that are already clamped, as setEditorSize passes them; pinSize() makes them the
// only size the host can give the editor.
void KavroLabAudioProcessorEditor::applyEditorSize (int width, int height)
{
    pinSize (width, height);

    // A request for the size already stored leaves the settings unwritten. Stored values are
    // clamped before comparing, just as the constructor clamps them when it opens the editor.
    const auto stored = loadUiSettings();
    if (clampSize (stored["editorW"]) == width && clampSize (stored["editorH"]) == height)
        return;
    storeUiSettings ({ { "editorW", width }, { "editorH", height } });
}
