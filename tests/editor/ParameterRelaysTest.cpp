/*
 * Checks the relays that connect each plugin parameter with a slider, combo box or toggle on the
 * page. The tests post events under ids built from "__juce__", the control kind and the parameter
 * id, then read the parameter, the events returned to the page and the gestures a host would see.
 * HostView records those gestures through the processor's listener interface. An EditorRig has to
 * be open before its page is used.
 */
#include "plugin/ParameterTable.h"
#include "support/EditorRig.h"

#include <gtest/gtest.h>

namespace params = kavro::params;

namespace
{
// Gestures and values as the host sees them.
struct HostView : juce::AudioProcessorListener
{
    // Listens for as long as the object lives, so the processor has to outlive it. In the test
    // below the rig is declared first and is therefore destroyed last.
    explicit HostView (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~HostView() override { processor.removeListener (this); }

    // Value changes are left out of the log on purpose: it holds gesture begins and ends alone, so
    // the tests can compare it whole.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        log.add ("begin " + idOf (index));
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        log.add ("end " + idOf (index));
    }

    juce::String idOf (int index) const
    {
        // The host reports a parameter by index; the cast gets at its id. It relies on each
        // parameter that sends a gesture being one with an id.
        return dynamic_cast<juce::AudioProcessorParameterWithID*> (processor.getParameters()[index])->paramID;
    }

    juce::AudioProcessor& processor;
    juce::StringArray log;
};

juce::var event (const char* type, juce::var value = {})
{
    auto payload = jsonObject ({ { "eventType", type } });
    // A void value means the event carries none, so the property is omitted rather than sent
    // empty.
    if (! value.isVoid())
        payload.getDynamicObject()->setProperty ("value", value);
    return payload;
}

juce::StringArray eventTypes (const FakePage& page, const juce::String& eventId)
{
    juce::StringArray types;
    for (const auto& payload : page.events (eventId))
        types.add (payload["eventType"].toString());
    return types;
}
} // namespace

TEST (ParameterRelays, OneRelayOfTheRightKindPerParameter)
{
    EditorRig rig;
    rig.open();
    const auto data = rig.page->initialisationData();

    std::map<juce::String, params::Kind> relayKinds;
    const std::pair<const char*, params::Kind> lists[] { { "__juce__sliders", params::Kind::Float },
                                                         { "__juce__comboBoxes", params::Kind::Choice },
                                                         { "__juce__toggles", params::Kind::Bool } };
    // emplace reports false for a name already in the map, so a parameter listed twice is caught,
    // whether in the same list or under two kinds.
    for (const auto& [list, kind] : lists)
        for (const auto& name : *data[list].getArray())
            EXPECT_TRUE (relayKinds.emplace (name.toString(), kind).second) << "twice: " << name.toString();

    // The three counts add up to the full number: 181 + 14 + 13 = 208. A new parameter changes one
    // of them and the total checked at the end.
    EXPECT_EQ (data["__juce__sliders"].size(), 181);
    EXPECT_EQ (data["__juce__comboBoxes"].size(), 14);
    EXPECT_EQ (data["__juce__toggles"].size(), 13);
    ASSERT_EQ (relayKinds.size(), kavro::params::all().size());
    for (const auto& definition : kavro::params::all())
        EXPECT_EQ (relayKinds[definition.id], definition.kind) << definition.id;

    EXPECT_EQ (relayKinds["ndMode"], params::Kind::Bool);
    EXPECT_EQ (relayKinds["noiseSrPos"], params::Kind::Choice);
    EXPECT_EQ (kavro::relayDeclarationOrder().size(), 208);
}

TEST (ParameterRelays, AnInitialUpdateSendsPropertiesThenTheValue)
{
    EditorRig rig;
    rig.open();
    for (const auto* eventId : { "__juce__slidercutoff", "__juce__comboBoxfilterType", "__juce__togglelfoEnable" })
        rig.page->post (eventId, event ("requestInitialUpdate"));

    const auto slider = rig.page->events ("__juce__slidercutoff");
    // The properties must come first, because the page needs the range or the choices before it
    // can make sense of the value.
    ASSERT_EQ (eventTypes (*rig.page, "__juce__slidercutoff"),
               juce::StringArray ({ "propertiesChanged", "valueChanged" }));
    const auto& cutoff = *rig.processor.apvts.getParameter ("cutoff");
    EXPECT_EQ ((double) slider[0]["start"], cutoff.getNormalisableRange().start);
    EXPECT_EQ ((double) slider[0]["end"], cutoff.getNormalisableRange().end);
    EXPECT_NEAR ((double) slider[0]["skew"], cutoff.getNormalisableRange().skew, 1e-6);
    EXPECT_EQ (slider[0]["name"].toString(), cutoff.getName (100));
    EXPECT_EQ ((int) slider[0]["parameterIndex"], cutoff.getParameterIndex());
    // A slider's value travels in the parameter's own units, not normalised to 0 to 1.
    EXPECT_NEAR ((double) slider[1]["value"], rig.plainValue ("cutoff"), 1e-3);

    const auto combo = rig.page->events ("__juce__comboBoxfilterType");
    ASSERT_EQ (combo.size(), 2u);
    EXPECT_EQ (combo[0]["choices"].size(), 3);
    // A combo box sends a normalised value instead. With three choices the index is divided by 2,
    // so the middle one arrives as 0.5.
    EXPECT_NEAR ((double) combo[1]["value"], rig.plainValue ("filterType") / 2.0, 1e-6);

    const auto toggle = rig.page->events ("__juce__togglelfoEnable");
    ASSERT_EQ (toggle.size(), 2u);
    EXPECT_FALSE (toggle[0].hasProperty ("choices"));
    EXPECT_TRUE (toggle[1]["value"].isBool());
}

TEST (ParameterRelays, APageDragIsOneGestureAndEveryChangeEchoesBack)
{
    EditorRig rig;
    rig.open();
    // Attached after the editor has opened, so the log starts with the drag.
    HostView host (rig.processor);

    // Three values between one start and one end must reach the host as a single gesture, or it
    // would record the drag as separate edits.
    rig.page->post ("__juce__slidercutoff", event ("sliderDragStarted"));
    for (const auto value : { 500.0, 800.0, 1200.0 })
        rig.page->post ("__juce__slidercutoff", event ("valueChanged", value));
    rig.page->post ("__juce__slidercutoff", event ("sliderDragEnded"));
    EXPECT_EQ (host.log, juce::StringArray ({ "begin cutoff", "end cutoff" }));
    EXPECT_NEAR (rig.plainValue ("cutoff"), 1200.0f, 1.0f);
    EXPECT_NEAR ((double) rig.page->events ("__juce__slidercutoff").back()["value"], 1200.0, 1.0);

    host.log.clear();
    const auto wasOn = rig.plainValue ("lfoEnable") > 0.5f;
    // Toggles and combo boxes send no drag events, so every accepted change forms a complete
    // gesture of its own. The rejected "yes" must not leave one in the log.
    rig.page->post ("__juce__togglelfoEnable", event ("valueChanged", ! wasOn));
    rig.page->post ("__juce__togglelfoEnable", event ("valueChanged", "yes")); // not a boolean: ignored
    // Picks a choice other than the current one so that there is a real change: from 0 it goes to
    // 2, sent as 1.0, and from anything else to 0.
    const auto otherType = rig.plainValue ("filterType") == 0.0f ? 2.0f : 0.0f;
    rig.page->post ("__juce__comboBoxfilterType", event ("valueChanged", otherType / 2.0f));
    EXPECT_EQ (host.log,
               juce::StringArray ({ "begin lfoEnable", "end lfoEnable", "begin filterType", "end filterType" }));
    EXPECT_EQ (rig.plainValue ("lfoEnable") > 0.5f, ! wasOn);
    EXPECT_EQ (rig.plainValue ("filterType"), otherType);
}

TEST (ParameterRelays, HostChangesReachThePage)
{
    EditorRig rig;
    rig.open();
    auto* cutoff = rig.processor.apvts.getParameter ("cutoff");
    cutoff->setValueNotifyingHost (cutoff->convertTo0to1 (3000.0f));
    auto* wave = rig.processor.apvts.getParameter ("lfoWave");
    // The change comes from a thread other than the message thread. It has to be passed on to the
    // message loop before the page hears of it, so the thread is joined first and messages are
    // pumped after that.
    std::thread audioThread ([wave] { wave->setValueNotifyingHost (1.0f); }); // automation while playing
    audioThread.join();
    pumpMessages (50);

    EXPECT_NEAR ((double) rig.page->events ("__juce__slidercutoff").back()["value"], 3000.0, 1.0);
    EXPECT_EQ ((double) rig.page->events ("__juce__comboBoxlfoWave").back()["value"], 1.0);
}

TEST (ParameterRelays, TheHostLearnsWhichControlThePageReports)
{
    EditorRig rig;
    auto& editor = rig.open();
    EXPECT_EQ (editor.getControlParameterIndex (editor), -1);
    // The index may arrive as text or as a number, and -1 stands for no control.
    rig.page->post ("__juce__controlParameterIndexChanged", "7");
    EXPECT_EQ (editor.getControlParameterIndex (editor), 7);
    rig.page->post ("__juce__controlParameterIndexChanged", -1);
    EXPECT_EQ (editor.getControlParameterIndex (editor), -1);
    // Such a number is not clamped to the nearest int but treated as no control, since a limit
    // value would name a parameter the page never meant.
    rig.page->post ("__juce__controlParameterIndexChanged", 1.0e300); // beyond the int's range: none
    EXPECT_EQ (editor.getControlParameterIndex (editor), -1);
}
