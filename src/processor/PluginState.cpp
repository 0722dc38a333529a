// Saving and restoring an instance: the parameter tree as binary XML with root "MORVANE", plus
// the project-wide mix choices, the instance id, the Unmask target and the bypass switch.

#include "processor/MorvProcessor.h"

#include "registry/InstanceRegistry.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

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
const Identifier bypassProperty ("bypass");

// What we write is a few kilobytes, MORVANE > PARAM, two levels deep. A block far past either is
// not ours; and JUCE's XML reader recurses once per level on the caller's (the host's) stack.
constexpr int maxStateTextBytes = 1 << 20;
constexpr int maxXmlDepth = 8;

// A stored value counts only when it is a finite number, written as nothing but a number. Read
// without the process locale: hosts run under decimal-comma locales and the text has a point.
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
    const char* begin = utf8.data();
    const char* end = begin + utf8.size();
    if (*begin == '+' && end - begin > 1 && begin[1] != '-')
        ++begin;

    const auto [stop, error] = std::from_chars (begin, end, result);
    return error == std::errc() && stop == end && std::isfinite (result);
}

//==============================================================================
// A pre-parse walk of the XML text that follows JUCE's reader step by step without recursing,
// so that a block nesting deeper than we ever write is refused before the reader sees it. It
// takes only the plain XML that Morvane writes (declaration, comments, elements with quoted
// attributes, text with the standard escapes) and refuses whatever it cannot follow exactly
// (document types, CDATA, other escapes), since there its count and the reader's could differ.
using Cursor = String::CharPointerType;

bool isXmlSpace (juce_wchar c) noexcept { return c == ' ' || (c >= 9 && c <= 13); }

bool isXmlNameChar (juce_wchar c) noexcept
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
        || c == '_' || c == '-' || c == ':' || c == '.';
}

void skipSpace (Cursor& p) noexcept
{
    while (isXmlSpace (*p))
        ++p;
}

bool skipPast (Cursor& p, const char* terminator) noexcept
{
    const int index = p.indexOf (CharPointer_ASCII (terminator));
    if (index < 0)
        return false;
    p += index + (int) std::strlen (terminator);
    return true;
}

// p at '&': one of the five named escapes, or a character number as the reader takes it.
bool skipEscape (Cursor& p) noexcept
{
    ++p;
    for (const char* name : { "amp;", "quot;", "apos;", "lt;", "gt;" })
    {
        const int length = (int) std::strlen (name);
        if (p.compareIgnoreCaseUpTo (CharPointer_ASCII (name), length) == 0)
        {
            p += length;
            return true;
        }
    }

    if (*p != '#')
        return false;
    ++p;

    const bool hex = *p == 'x' || *p == 'X';
    if (hex)
        ++p;

    int digits = 0;
    while (hex ? CharacterFunctions::getHexDigitValue (*p) >= 0 : (*p >= '0' && *p <= '9'))
    {
        ++p;
        ++digits;
    }

    if (digits == 0 || digits > (hex ? 8 : 12) || *p != ';')
        return false;
    ++p;
    return true;
}

// p just past '<' + name: attributes up to '>' or '/>'. Sets selfClosing.
bool skipTagRest (Cursor& p, bool& selfClosing) noexcept
{
    for (;;)
    {
        skipSpace (p);
        if (*p == '/' && p[1] == '>')
        {
            p += 2;
            selfClosing = true;
            return true;
        }
        if (*p == '>')
        {
            ++p;
            selfClosing = false;
            return true;
        }

        if (! isXmlNameChar (*p))
            return false;
        while (isXmlNameChar (*p))
            ++p;

        skipSpace (p);
        if (*p != '=')
            return false;
        ++p;
        skipSpace (p);

        const auto quote = *p;
        if (quote != '"' && quote != '\'')
            return false;
        ++p;

        while (*p != quote)
        {
            if (*p == 0)
                return false;
            if (*p != '&')
                ++p;
            else if (! skipEscape (p))
                return false;
        }
        ++p;
    }
}

// True when the text is one element, no deeper than maxXmlDepth, in the plain form above.
bool isShallowPlainXml (const String& text)
{
    auto p = text.getCharPointer();
    int depth = 0;

    for (;;)
    {
        const auto c = *p;
        if (c == 0)
            return false;

        if (c == '&')
        {
            if (depth == 0 || ! skipEscape (p))
                return false;
            continue;
        }

        if (c != '<')
        {
            if (depth == 0 && ! isXmlSpace (c))
                return false;
            ++p;
            continue;
        }

        const auto next = p[1];
        if (next == '?')
        {
            p += 2;
            if (! skipPast (p, "?>"))
                return false;
            continue;
        }

        if (next == '!')
        {
            p += 2;
            if (p[0] != '-' || p[1] != '-')
                return false;
            p += 2;
            if (! skipPast (p, "-->"))
                return false;
            continue;
        }

        if (next == '/')
        {
            if (depth == 0 || ! skipPast (p, ">"))
                return false;
            if (--depth == 0)
                return true;
            continue;
        }

        if (++depth > maxXmlDepth)
            return false;

        ++p;
        if (! isXmlNameChar (*p))
            return false;
        while (isXmlNameChar (*p))
            ++p;

        bool selfClosing = false;
        if (! skipTagRest (p, selfClosing))
            return false;
        if (selfClosing && --depth == 0)
            return true;
    }
}

// Our block: magic, text length L, L bytes of text, a zero byte. The size we are handed need not
// be the block's: JUCE's VST3 wrapper takes its trailer's size off what the host stored, trusting
// a field that a damaged project can hold anything in. So the text is read no further than both
// our length field and the handed size allow, and sizes no state of ours can have are refused.
// When both fields are damaged, neither tells where our block ends; its zero byte does (and the
// wrapper writes zeros right after it), so the text also ends at the first zero byte.
std::unique_ptr<XmlElement> readStateXml (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8 || sizeInBytes > maxStateTextBytes + 9)
        return {};

    const auto* bytes = static_cast<const char*> (data);
    if (ByteOrder::littleEndianInt (bytes) != 0x21324356u) // "VC2!", as copyXmlToBinary writes it
        return {};

    const auto length = (int) ByteOrder::littleEndianInt (bytes + 4);
    if (length <= 0)
        return {};

    const auto* textStart = bytes + 8;
    const auto* textEnd = std::find (textStart, textStart + jmin (length, sizeInBytes - 8), '\0');
    const auto text = String::fromUTF8 (textStart, (int) (textEnd - textStart));
    if (! isShallowPlainXml (text))
        return {};

    return parseXML (text);
}

// Rebuilds a loaded tree under the right type, with exactly one legal value per parameter: a
// missing or unreadable value takes the parameter's default, an out-of-range one is clamped.
// Only the root properties we know are carried over, and a value counts only from a PARAM.
ValueTree sanitisedState (const ValueTree& loaded, const Array<AudioProcessorParameter*>& params)
{
    ValueTree clean (stateType);

    for (const auto& name : { mixGenreProperty, mixSumProperty, instanceIdProperty, unmaskTargetProperty, bypassProperty })
        if (loaded.hasProperty (name))
            clean.setProperty (name, loaded.getProperty (name), nullptr);

    std::map<String, ValueTree> stored;
    for (const auto& child : loaded)
        if (child.hasType (paramType))
            stored.emplace (child.getProperty (idProperty).toString(), child); // the first one counts

    for (auto* p : params)
    {
        auto* ranged = dynamic_cast<RangedAudioParameter*> (p);
        if (ranged == nullptr)
            continue;

        float value = ranged->convertFrom0to1 (ranged->getDefaultValue());
        const auto child = stored.find (ranged->paramID);

        double number = 0.0;
        if (child != stored.end() && readStoredNumber (child->second.getProperty (valueProperty), number))
        {
            const auto& range = ranged->getNormalisableRange();
            value = range.snapToLegalValue (jlimit (range.start, range.end, (float) number));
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
    state.setProperty (bypassProperty, bypassParameter->get() ? 1 : 0, nullptr);

    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void MorvProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = readStateXml (data, sizeInBytes);
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (stateType.toString()))
        return;

    const auto loaded = sanitisedState (ValueTree::fromXml (*xml), getParameters());
    parameters.replaceState (loaded);

    // States from before the switch was ours carry none: they load as not bypassed.
    double bypassed = 0.0;
    readStoredNumber (loaded.getProperty (bypassProperty), bypassed);
    bypassParameter->setValueNotifyingHost (bypassed > 0.5 ? 1.0f : 0.0f);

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
