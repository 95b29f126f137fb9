// Build-time converter of the module's factory presets: a value tree in JUCE's XML form becomes a preset file (the
// same tree in the binary stream form). Usage: plinkett_preset <preset.xml> <out.qz731preset>

#include <juce_data_structures/juce_data_structures.h>

#include <iostream>

int main (int argc, char* argv[])
{
    if (argc != 3)
    {
        std::cerr << "usage: plinkett_preset <preset.xml> <out-file>\n";
        return 2;
    }
    const juce::File in (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    const juce::File out (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));

    const auto xml = juce::parseXML (in);
    const auto tree = xml != nullptr ? juce::ValueTree::fromXml (*xml) : juce::ValueTree();
    if (! tree.isValid())
    {
        std::cerr << "plinkett_preset: " << in.getFullPathName() << " is no value tree\n";
        return 1;
    }

    juce::MemoryOutputStream bytes;
    tree.writeToStream (bytes);
    if (! out.getParentDirectory().createDirectory().wasOk() || ! out.replaceWithData (bytes.getData(), bytes.getDataSize()))
    {
        std::cerr << "plinkett_preset: cannot write " << out.getFullPathName() << "\n";
        return 1;
    }
    return 0;
}
