#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

// Loads the built Morvane.vst3 bundle through JUCE's own VST3 hosting, as a host would.
class Vst3Host
{
public:
    static juce::File bundle()
    {
        // .../Morvane.vst3/Contents/x86_64-linux/Morvane.so
        return juce::File (MORVANE_VST3_BINARY).getParentDirectory().getParentDirectory().getParentDirectory();
    }

    Vst3Host()
    {
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile (found, bundle().getFullPathName());
        if (! found.isEmpty())
            description = *found[0];
    }

    bool foundPlugin() const { return description.name.isNotEmpty(); }
    const juce::PluginDescription& getDescription() const { return description; }

    std::unique_ptr<juce::AudioPluginInstance> create (double sampleRate = 44100.0, int blockSize = 512)
    {
        juce::String error;
        auto instance = format.createInstanceFromDescription (description, sampleRate, blockSize, error);
        lastError = error;
        return instance;
    }

    // A hosted parameter by the name the host shows (UTF-8), or null.
    static juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& instance, const char* name);

    // The plug-in's own state block, taken out of what the host stores for the component.
    static std::unique_ptr<juce::XmlElement> pluginStateXml (juce::AudioPluginInstance& instance);
    static std::unique_ptr<juce::XmlElement> pluginStateXml (const juce::MemoryBlock& hostState);

    // The host's stored state with the plug-in's own block replaced by pluginXml; whatever the
    // wrapper keeps behind that block (its private data) and the controller's state stay as they were.
    static juce::MemoryBlock withPluginState (const juce::MemoryBlock& hostState, const juce::XmlElement& pluginXml);

    // What the host stores for the component (the plug-in's block and the wrapper's trailer behind
    // it), and the host's stored state with that replaced.
    static bool componentData (const juce::MemoryBlock& hostState, juce::MemoryBlock& data);
    static juce::MemoryBlock withComponentData (const juce::MemoryBlock& hostState, const juce::MemoryBlock& data);

    // Takes the instance's state, lets edit change the plug-in's own document and loads the
    // result back, as a host does when it restores a project. False when the state did not parse.
    static bool editPluginState (juce::AudioPluginInstance& instance, const std::function<void (juce::XmlElement&)>& edit);

    juce::String lastError;

private:
    // JUCE's VST3 host stores <VST3PluginState><IComponent>base64</IComponent><IEditController>...
    // as binary XML; the component data starts with the plug-in's own binary XML block.
    static std::unique_ptr<juce::XmlElement> hostDocument (const juce::MemoryBlock& hostState)
    {
        auto outer = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
        return outer != nullptr ? std::move (outer) : juce::parseXML (hostState.toString());
    }

    static bool componentData (const juce::XmlElement& outer, juce::MemoryBlock& data)
    {
        auto* component = outer.getChildByName ("IComponent");
        return component != nullptr && data.fromBase64Encoding (component->getAllSubText());
    }

    juce::VST3PluginFormat format;
    juce::PluginDescription description;
};

inline juce::AudioProcessorParameter* Vst3Host::findParameter (juce::AudioPluginInstance& instance, const char* name)
{
    const auto wanted = juce::String::fromUTF8 (name);
    for (auto* p : instance.getParameters())
        if (p->getName (1024) == wanted)
            return p;
    return nullptr;
}

inline std::unique_ptr<juce::XmlElement> Vst3Host::pluginStateXml (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock hostState;
    instance.getStateInformation (hostState);
    return pluginStateXml (hostState);
}

inline std::unique_ptr<juce::XmlElement> Vst3Host::pluginStateXml (const juce::MemoryBlock& hostState)
{
    auto outer = hostDocument (hostState);
    juce::MemoryBlock data;
    if (outer == nullptr || ! componentData (*outer, data))
        return {};

    return juce::AudioProcessor::getXmlFromBinary (data.getData(), (int) data.getSize());
}

inline bool Vst3Host::componentData (const juce::MemoryBlock& hostState, juce::MemoryBlock& data)
{
    auto outer = hostDocument (hostState);
    return outer != nullptr && componentData (*outer, data);
}

inline juce::MemoryBlock Vst3Host::withComponentData (const juce::MemoryBlock& hostState, const juce::MemoryBlock& data)
{
    auto outer = hostDocument (hostState);
    auto* element = outer != nullptr ? outer->getChildByName ("IComponent") : nullptr;
    if (element == nullptr)
        return {};

    element->deleteAllTextElements();
    element->addTextElement (data.toBase64Encoding());

    juce::MemoryBlock result;
    juce::AudioProcessor::copyXmlToBinary (*outer, result);
    return result;
}

inline juce::MemoryBlock Vst3Host::withPluginState (const juce::MemoryBlock& hostState, const juce::XmlElement& pluginXml)
{
    juce::MemoryBlock data;
    if (! componentData (hostState, data) || data.getSize() < 8)
        return {};

    // Our block: magic, length L, L bytes of text, a zero byte. The wrapper appends its own trailer
    // after it and finds it again from the end.
    const auto textLength = (size_t) juce::ByteOrder::littleEndianInt (static_cast<const char*> (data.getData()) + 4);
    const size_t blockSize = juce::jmin (data.getSize(), 8 + textLength + 1);

    juce::MemoryBlock component;
    juce::AudioProcessor::copyXmlToBinary (pluginXml, component);
    component.append (static_cast<const char*> (data.getData()) + blockSize, data.getSize() - blockSize);
    return withComponentData (hostState, component);
}

inline bool Vst3Host::editPluginState (juce::AudioPluginInstance& instance,
                                       const std::function<void (juce::XmlElement&)>& edit)
{
    juce::MemoryBlock hostState;
    instance.getStateInformation (hostState);

    auto xml = pluginStateXml (hostState);
    if (xml == nullptr)
        return false;

    edit (*xml);
    const auto changed = withPluginState (hostState, *xml);
    if (changed.isEmpty())
        return false;

    instance.setStateInformation (changed.getData(), (int) changed.getSize());
    return true;
}
