#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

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

    // The plug-in's own state block, taken out of what the host stores for the component.
    static std::unique_ptr<juce::XmlElement> pluginStateXml (juce::AudioPluginInstance& instance);

    juce::String lastError;

private:
    juce::VST3PluginFormat format;
    juce::PluginDescription description;
};

inline std::unique_ptr<juce::XmlElement> Vst3Host::pluginStateXml (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock hostState;
    instance.getStateInformation (hostState);

    // JUCE's VST3 host stores <VST3PluginState><IComponent>base64</IComponent>...; the component
    // data starts with the plug-in's own binary XML block.
    auto outer = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    if (outer == nullptr)
        outer = juce::parseXML (hostState.toString());
    if (outer == nullptr)
        return {};

    auto* component = outer->getChildByName ("IComponent");
    if (component == nullptr)
        return {};

    juce::MemoryBlock data;
    data.fromBase64Encoding (component->getAllSubText());
    return juce::AudioProcessor::getXmlFromBinary (data.getData(), (int) data.getSize());
}
