// Saving and restoring an instance: the parameter tree as binary XML with root "MORVANE", plus
// the project-wide mix choices, the instance id and the Unmask target.

#include "processor/MorvProcessor.h"

#include "registry/InstanceRegistry.h"

#include <cmath>

using namespace juce;

namespace
{
const Identifier stateType ("MORVANE");
const Identifier paramType ("PARAM");
const Identifier idProperty ("id");
const Identifier valueProperty ("value");
const Identifier mixGenreProperty ("mix_genre");
const Identifier mixSumProperty ("mix_sum");
const Identifier instanceIdProperty ("instance_id");
const Identifier unmaskTargetProperty ("unmask_target");

// A stored value counts only when it is a finite number, written as nothing but a number.
bool readStoredNumber (const var& v, double& result)
{
    if (v.isInt() || v.isInt64() || v.isDouble() || v.isBool())
    {
        result = (double) v;
        return std::isfinite (result);
    }

    const auto text = v.toString().trim();
    if (text.isEmpty() || ! text.containsOnly ("0123456789+-.eE"))
        return false;

    const auto utf8 = text.toStdString();
    char* end = nullptr;
    result = std::strtod (utf8.c_str(), &end);
    return end == utf8.c_str() + utf8.size() && std::isfinite (result);
}

// Rebuilds a loaded tree under the right type, with exactly one legal value per parameter: a
// missing or unreadable value takes the parameter's default, an out-of-range one is clamped.
ValueTree sanitisedState (const ValueTree& loaded, const Array<AudioProcessorParameter*>& params)
{
    ValueTree clean (stateType);

    for (int i = 0; i < loaded.getNumProperties(); ++i)
    {
        const auto name = loaded.getPropertyName (i);
        clean.setProperty (name, loaded.getProperty (name), nullptr);
    }

    for (auto* p : params)
    {
        auto* ranged = dynamic_cast<RangedAudioParameter*> (p);
        if (ranged == nullptr)
            continue;

        float value = ranged->convertFrom0to1 (ranged->getDefaultValue());
        const auto child = loaded.getChildWithProperty (idProperty, ranged->paramID);

        double stored = 0.0;
        if (child.isValid() && child.hasType (paramType) && readStoredNumber (child.getProperty (valueProperty), stored))
        {
            const auto& range = ranged->getNormalisableRange();
            value = range.snapToLegalValue (jlimit (range.start, range.end, (float) stored));
        }

        clean.appendChild (ValueTree (paramType, { { idProperty, ranged->paramID }, { valueProperty, value } }), nullptr);
    }

    return clean;
}
} // namespace

void MorvProcessor::getStateInformation (MemoryBlock& destData)
{
    auto state = parameters.copyState();
    auto& registry = InstanceRegistry::getInstance();

    state.setProperty (mixGenreProperty, registry.mixGenre.load(), nullptr);
    state.setProperty (mixSumProperty, registry.mixSum.load(), nullptr);
    state.setProperty (instanceIdProperty, String (instanceId.load()), nullptr);
    state.setProperty (unmaskTargetProperty, String (unmaskTargetId.load()), nullptr);

    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void MorvProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8)
        return;

    const auto xml = getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (stateType.toString()))
        return;

    const auto loaded = sanitisedState (ValueTree::fromXml (*xml), getParameters());
    parameters.replaceState (loaded);

    auto& registry = InstanceRegistry::getInstance();

    if (loaded.hasProperty (mixGenreProperty))
        registry.mixGenre.exchange (jlimit (0, 4, (int) loaded.getProperty (mixGenreProperty)));

    if (loaded.hasProperty (mixSumProperty))
        registry.mixSum.exchange (jlimit (0, 3, (int) loaded.getProperty (mixSumProperty)));

    const auto storedId = loaded.getProperty (instanceIdProperty).toString().getLargeIntValue();
    if (storedId != 0 && ! registry.isIdUsedByOther (storedId, this))
        instanceId.exchange (storedId);

    unmaskTargetId.exchange (loaded.getProperty (unmaskTargetProperty).toString().getLargeIntValue());

    registry.relinkUnmaskTargets();
    registry.bumpRevision();
}
