/*
 * Builds and tears down the plugin instance. The constructor sets up the parameter tree and a
 * separate bypass parameter, and caches raw parameter pointers for the audio thread. It then
 * registers the instance with the shared InstanceRegistry under a fresh id and share slot, both of
 * which the destructor releases. Host track names and colours are kept under trackLock and
 * announced through the registry's revision. The remaining methods serve the message thread: they
 * read parameters from their raw atomics with range and NaN checks, write them as complete
 * gestures, and link the Unmask target.
 */
#include "processor/MorvProcessor.h"

#include "registry/InstanceRegistry.h"
#include "editor/MorvEditor.h"

using namespace juce;

namespace
{
const auto defaultTrackColour = Colour (0xff2aa7ffu);
} // namespace

MorvProcessor::MorvProcessor()
    : AudioProcessor (BusesProperties().withInput ("Input", AudioChannelSet::stereo(), true)
                                       .withOutput ("Output", AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "MORVANE", createParameterLayout()),
      // The VST3 wrapper makes a parameter's host id from its ID's hash: this ID's hash is the id
      // the wrapper gave its own bypass ('byps'), so hosts find the switch where they had it.
      bypassParameter (std::make_unique<AudioParameterBool> (ParameterID { "bypass_bo_iqgw", 1 }, "Bypass", false)),
      channelParams (std::make_unique<ChannelParamPointers>())
{
    // Readouts start at their floor: -120 dB for levels, 0 dB for reduction, and -140 dB for the
    // mix band levels.
    for (auto& v : unmaskOwnDb) v.exchange (-120.0f);
    for (auto& v : unmaskTargetDb) v.exchange (-120.0f);
    for (auto& v : unmaskReductionDb) v.exchange (0.0f);
    for (auto& v : mixCapture.bandLevels) v.exchange (-140.0f);

    // Until the host prepares us: 48 kHz, unity gains, the gate's detector at rest.
    for (auto* ramp : { &inputGainRamp, &outputGainRamp, &leftPanRamp, &rightPanRamp, &widthRamp })
    {
        // Each ramp glides over 30 ms at the default 48 kHz and starts settled at 1.
        ramp->reset (sampleRate, 0.03);
        ramp->setCurrentAndTargetValue (1.0f);
    }
    // A one-pole 15 ms release: exp(-1 / (48000 · 0.015)) ≈ 0.99861 per sample.
    gate.detectorRelease = std::exp (-1.0 / (sampleRate * 0.015));
    bypassMix.reset (sampleRate, bypassFadeSeconds);

    auto raw = [this] (const String& id) { return parameters.getRawParameterValue (id); };

    for (int b = 0; b < kNumEqBands; ++b)
    {
        auto& bp = bandParams[(size_t) b];
        // This pointer array pairs by index with kEqBandFields, so its order must match that list;
        // a swap would bind a field to another parameter's value.
        RawParam* fields[] = { &bp.used, &bp.on, &bp.type, &bp.freq, &bp.gain, &bp.q,
                               &bp.slope, &bp.range, &bp.thresh, &bp.attack, &bp.release, &bp.place };
        for (size_t f = 0; f < std::size (fields); ++f)
            *fields[f] = raw (eqBandParamId (b, kEqBandFields[f]));

        eqDynamicGainDb[(size_t) b].exchange (0.0f);
    }

    // getRawParameterValue gives nullptr for an ID the layout lacks; isModuleOn and
    // getEqBandParams check for that.
    auto& c = *channelParams;
    c.inGain = raw ("in_gain");           c.outGain = raw ("out_gain");
    c.pan = raw ("pan");                  c.width = raw ("width");
    c.phase = raw ("phase");
    c.gateOn = raw ("gate_on");           c.gateThresh = raw ("gate_thresh");
    c.gateRange = raw ("gate_range");     c.gateAttack = raw ("gate_attack");
    c.gateHold = raw ("gate_hold");       c.gateRelease = raw ("gate_release");
    c.eqOn = raw ("eq_on");
    c.compOn = raw ("comp_on");           c.compThresh = raw ("comp_thresh");
    c.compRatio = raw ("comp_ratio");     c.compAttack = raw ("comp_attack");
    c.compRelease = raw ("comp_release"); c.compKnee = raw ("comp_knee");
    c.compMakeup = raw ("comp_makeup");   c.compMix = raw ("comp_mix");
    c.compSc = raw ("comp_sc");
    c.transOn = raw ("trans_on");         c.transAttack = raw ("trans_attack");
    c.transSustain = raw ("trans_sustain");
    c.satOn = raw ("sat_on");             c.satDrive = raw ("sat_drive");
    c.satMode = raw ("sat_mode");         c.satMix = raw ("sat_mix");
    c.unmaskOn = raw ("unmask_on");       c.unmaskAmount = raw ("unmask_amount");
    c.unmaskSens = raw ("unmask_sens");   c.unmaskSpeed = raw ("unmask_speed");
    c.unmaskLow = raw ("unmask_low");     c.unmaskHigh = raw ("unmask_high");

    auto& registry = InstanceRegistry::getInstance();

    {
        // fetch_add returns the count before this instance, so the first instance made is named
        // Kanal 1. The count is of creations, not of live instances, so a default name is not
        // reused after a deletion.
        const int number = registry.creationCount.fetch_add (1) + 1;
        const platform::ScopedLock lock (trackLock);
        trackName = "Kanal " + String (number);
    }

    // A random non-zero 63-bit id that no live instance holds.
    int64 id = 0;
    // Zero is excluded because an unmask target id of 0 means none. Masking off the sign bit keeps
    // the id positive, and the loop redraws until no other registered instance holds it.
    while (id == 0 || registry.isIdUsedByOther (id, this))
        id = Random::getSystemRandom().nextInt64() & std::numeric_limits<int64>::max();
    instanceId.exchange (id);

    // The slot is taken before joining the registry; the destructor undoes both in reverse order.
    shareSlotIndex = registry.allocateSlot();
    registry.add (this);
}

MorvProcessor::~MorvProcessor()
{
    auto& registry = InstanceRegistry::getInstance();
    registry.remove (this);
    registry.releaseSlot (shareSlotIndex);
}

//==============================================================================
const String MorvProcessor::getName() const { return "Morvane"; }
double MorvProcessor::getTailLengthSeconds() const { return 0.0; }
bool MorvProcessor::acceptsMidi() const { return false; }
bool MorvProcessor::producesMidi() const { return false; }
bool MorvProcessor::hasEditor() const { return true; }

AudioProcessorEditor* MorvProcessor::createEditor()
{
    return new MorvEditor (*this);
}

int MorvProcessor::getNumPrograms() { return 1; }
int MorvProcessor::getCurrentProgram() { return 0; }
void MorvProcessor::setCurrentProgram (int) {}
void MorvProcessor::changeProgramName (int, const String&) {}
void MorvProcessor::releaseResources() {}

// Hosts and the VST3 validator refuse a program without a name.
const String MorvProcessor::getProgramName (int) { return "Standard"; }

AudioProcessorParameter* MorvProcessor::getBypassParameter() const { return bypassParameter.get(); }

// Input and output must match and be mono or stereo; mono in with stereo out, for instance, is
// refused.
bool MorvProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();
    return in == out && (out == AudioChannelSet::mono() || out == AudioChannelSet::stereo());
}

//==============================================================================
//==============================================================================
void MorvProcessor::updateTrackProperties (const TrackProperties& properties)
{
    {
        const platform::ScopedLock lock (trackLock);

        // JUCE 7 has no optionals here: an empty name or an all-zero colour means "none sent". Hosts
        // that give no alpha send 0x00RRGGBB for a colour they mean as opaque.
        const auto name = properties.name.trim();
        // A blank or whitespace-only name keeps the current one.
        if (name.isNotEmpty())
            trackName = name;

        // The alpha byte is forced to opaque: 0x0033AA55 becomes 0xFF33AA55.
        if (const auto argb = properties.colour.getARGB(); argb != 0)
            trackColour = argb | 0xff000000u;
    }

    InstanceRegistry::getInstance().bumpRevision();
}

String MorvProcessor::getTrackName() const
{
    const platform::ScopedLock lock (trackLock);
    return trackName;
}

Colour MorvProcessor::getTrackColour() const
{
    const platform::ScopedLock lock (trackLock);
    // A stored 0 means no colour was ever sent, so the default colour is returned.
    return trackColour == 0 ? defaultTrackColour : Colour (trackColour).withAlpha ((uint8) 0xff);
}

//==============================================================================
void MorvProcessor::setParameterValue (const String& parameterId, float plainValue)
{
    auto* p = parameters.getParameter (parameterId);
    // Unknown IDs and non-finite values are ignored. The plain value is converted to 0..1 and sent
    // inside one begin/end gesture, so the host sees a single change.
    if (p == nullptr || ! std::isfinite (plainValue))
        return;

    p->beginChangeGesture();
    p->setValueNotifyingHost (p->convertTo0to1 (plainValue));
    p->endChangeGesture();
}

float MorvProcessor::rawValue (const String& parameterId, float fallback) const
{
    const auto* raw = parameters.getRawParameterValue (parameterId);
    return raw != nullptr ? raw->load() : fallback;
}

bool MorvProcessor::isModuleOn (int module) const
{
    // Output and mix have no switch and always read as on. For the other modules, the number
    // indexes the switch list, so modules 0 to 5 must follow its order: gate, EQ, compressor,
    // transient, saturation, Unmask. An out-of-range or unbound module reads as off.
    if (module == moduleOutput || module == moduleMix)
        return true;

    auto* c = channelParams.get();
    const RawParam switches[] = { c->gateOn, c->eqOn, c->compOn, c->transOn, c->satOn, c->unmaskOn };
    if (! isPositiveAndBelow (module, (int) std::size (switches)) || switches[module] == nullptr)
        return false;

    return switches[module]->load() > 0.5f;
}

bool MorvProcessor::isBandUsed (int band) const
{
    if (! isPositiveAndBelow (band, kNumEqBands))
        return false;

    auto* used = bandParams[(size_t) band].used;
    return used != nullptr && used->load() > 0.5f;
}

EqBandParams MorvProcessor::getEqBandParams (int band) const
{
    // p starts with the struct's defaults, which also serve as the fallbacks below; an
    // out-of-range band returns them unchanged.
    EqBandParams p;
    if (! isPositiveAndBelow (band, kNumEqBands))
        return p;

    // A value that is not a finite number (a host may send anything) reads as the field's default.
    const auto& b = bandParams[(size_t) band];
    auto read = [] (RawParam r, float fallback)
    {
        const float v = r != nullptr ? r->load() : fallback;
        return std::isfinite (v) ? v : fallback;
    };
    // Choices are truncated and clamped: a slope read as 99 becomes kNumEqSlopes - 1, and place is
    // held to 0..4.
    auto choice = [&] (RawParam r, int fallback, int maxIndex) { return jlimit (0, maxIndex, (int) read (r, (float) fallback)); };

    // A band is active only when both used and on read above 0.5.
    p.active = read (b.used, 0.0f) > 0.5f && read (b.on, 0.0f) > 0.5f;
    p.type = choice (b.type, p.type, eqNumTypes - 1);
    p.freq = read (b.freq, p.freq);
    p.gain = read (b.gain, p.gain);
    p.q = read (b.q, p.q);
    p.slope = choice (b.slope, p.slope, kNumEqSlopes - 1);
    p.range = read (b.range, p.range);
    p.thresh = read (b.thresh, p.thresh);
    p.attack = read (b.attack, p.attack);
    p.release = read (b.release, p.release);
    p.place = choice (b.place, p.place, 4);
    return p;
}

void MorvProcessor::setUnmaskTarget (int64 targetId)
{
    // The id is stored for the audio thread and written into the state tree as text, so it is
    // saved with the plugin state; then the registry relinks targets and bumps its revision.
    unmaskTargetId.exchange (targetId);
    parameters.state.setProperty ("unmask_target", String (targetId), nullptr);

    auto& registry = InstanceRegistry::getInstance();
    registry.relinkUnmaskTargets();
    registry.bumpRevision();
}

//==============================================================================
AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // Entry point the plugin wrappers call to create each instance.
    return new MorvProcessor();
}
