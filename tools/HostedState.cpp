/*
 * Unwraps a host's saved state to the plug-in's tree and wraps a changed tree up again: binary to
 * XML, the IComponent text to a chunk, and the chunk's leading bytes to a ValueTree.
 */
#include "HostedState.h"

#include "core/Vst3StateChunk.h"

juce::ValueTree ChunkTree (const juce::MemoryBlock& chunk)
{
    const auto parts = Vst3StateChunk::Split (chunk.getData(), chunk.getSize());
    return juce::ValueTree::readFromData (chunk.getData(), parts.pluginBytes);
}

namespace
{
/** The base64 text of the component's state inside a host's saved state, decoded into `chunk`. */
juce::XmlElement* ComponentChunk (juce::XmlElement* xml, juce::MemoryBlock& chunk)
{
    // Null XML, a missing element and undecodable text all give null. The element returned belongs
    // to `xml`, which must outlive it.
    auto* component = xml != nullptr ? xml->getChildByName ("IComponent") : nullptr;
    return component != nullptr && chunk.fromBase64Encoding (component->getAllSubText()) ? component : nullptr;
}
} // namespace

juce::ValueTree PluginTree (const juce::MemoryBlock& hostState)
{
    const auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    juce::MemoryBlock chunk;
    return ComponentChunk (xml.get(), chunk) != nullptr ? ChunkTree (chunk) : juce::ValueTree();
}

juce::MemoryBlock WithPluginTree (const juce::MemoryBlock& hostState, const juce::ValueTree& tree)
{
    auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    juce::MemoryBlock chunk;
    auto* component = ComponentChunk (xml.get(), chunk);
    if (component == nullptr)
        return {};
    const auto parts = Vst3StateChunk::Split (chunk.getData(), chunk.getSize());

    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    // The bytes behind the old tree follow the new one unchanged: a 1000-byte chunk with 900
    // plug-in bytes and a new tree of 950 becomes 1050 bytes.
    out.write (static_cast<const char*> (chunk.getData()) + parts.pluginBytes, chunk.getSize() - parts.pluginBytes);
    // Left in place, the old text would be read back joined to the new.
    component->deleteAllTextElements();
    component->addTextElement (out.getMemoryBlock().toBase64Encoding());
    juce::MemoryBlock result;
    juce::AudioProcessor::copyXmlToBinary (*xml, result);
    return result;
}
