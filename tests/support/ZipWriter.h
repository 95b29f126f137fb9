#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** Writes ZIP archives with entry names and kinds that JUCE's own builder will not make ("../x", absolute names,
    symbolic links), so tests can hand crafted packs to the readers. Entries are stored uncompressed. */
class ZipWriter
{
public:
    /** A file entry; `isSymbolicLink` marks it as a link whose target is `content`. */
    ZipWriter& Add (const juce::String& name, const juce::String& content, bool isSymbolicLink = false)
    {
        entries.push_back ({ name, juce::MemoryBlock (content.toRawUTF8(), content.getNumBytesAsUTF8()),
                             isSymbolicLink });
        return *this;
    }

    /** A file entry with binary content. */
    ZipWriter& Add (const juce::String& name, const juce::MemoryBlock& content)
    {
        entries.push_back ({ name, content, false });
        return *this;
    }

    /** A file entry whose name is the raw bytes given (valid UTF-8 or not), deflated when `deflate`, with the
        uncompressed size the headers declare set to `declaredSize` (the true size when negative): a lying header. */
    ZipWriter& AddRaw (const juce::MemoryBlock& nameBytes, const juce::MemoryBlock& content, bool deflate = false,
                       juce::int64 declaredSize = -1)
    {
        Entry e { {}, content, false };
        e.rawName = nameBytes;
        e.deflate = deflate;
        e.declaredSize = declaredSize;
        entries.push_back (e);
        return *this;
    }

    /** Makes the last entry's headers claim `size` uncompressed bytes, whatever it holds: an entry that lies. */
    ZipWriter& DeclareSize (juce::uint32 size)
    {
        if (! entries.empty())
            entries.back().declaredSize = size;
        return *this;
    }

    juce::MemoryBlock Bytes() const
    {
        juce::MemoryOutputStream out, directory;
        for (const auto& e : entries)
        {
            const auto offset = (juce::uint32) out.getPosition();
            const auto crc = Crc (e.data);
            const auto stored = Stored (e);
            WriteHeader (out, e, crc, false, 0, stored);
            out.write (stored.getData(), stored.getSize());
            WriteHeader (directory, e, crc, true, offset, stored);
        }
        const auto directoryStart = (juce::uint32) out.getPosition();
        out << directory;
        out.writeInt (0x06054b50);
        out.writeShort (0);
        out.writeShort (0);
        out.writeShort ((short) entries.size());
        out.writeShort ((short) entries.size());
        out.writeInt ((int) directory.getDataSize());
        out.writeInt ((int) directoryStart);
        out.writeShort (0);
        return out.getMemoryBlock();
    }

    bool WriteTo (const juce::File& file) const
    {
        const auto bytes = Bytes();
        return file.replaceWithData (bytes.getData(), bytes.getSize());
    }

private:
    struct Entry
    {
        juce::String name;
        juce::MemoryBlock data;
        bool link;
        juce::MemoryBlock rawName {};
        bool deflate = false;
        juce::int64 declaredSize = -1;

        juce::MemoryBlock NameBytes() const
        {
            return rawName.isEmpty() ? juce::MemoryBlock (name.toRawUTF8(), name.getNumBytesAsUTF8()) : rawName;
        }
    };

    /** The entry's bytes as the archive holds them. */
    static juce::MemoryBlock Stored (const Entry& e)
    {
        if (! e.deflate)
            return e.data;
        juce::MemoryOutputStream packed;
        {
            juce::GZIPCompressorOutputStream zip (packed, 9, juce::GZIPCompressorOutputStream::windowBitsRaw);
            zip.write (e.data.getData(), e.data.getSize());
        }
        return packed.getMemoryBlock();
    }

    static juce::uint32 Crc (const juce::MemoryBlock& data)
    {
        juce::uint32 crc = 0xffffffff;
        for (size_t i = 0; i < data.getSize(); ++i)
        {
            crc ^= (juce::uint8) data[i];
            for (int k = 0; k < 8; ++k)
                crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
        }
        return ~crc;
    }

    static void WriteHeader (juce::MemoryOutputStream& out, const Entry& e, juce::uint32 crc, bool central,
                             juce::uint32 offset, const juce::MemoryBlock& stored)
    {
        const auto name = e.NameBytes();
        const auto nameBytes = (short) name.getSize();
        out.writeInt (central ? 0x02014b50 : 0x04034b50);
        if (central)
            out.writeShort ((short) 0x031e); // made by: Unix, so the external attributes hold the file mode
        out.writeShort (20);                 // version needed
        out.writeShort (0x0800);             // UTF-8 names
        out.writeShort (e.deflate ? 8 : 0);  // deflated or stored
        out.writeInt (0);                    // time and date
        out.writeInt ((int) crc);
        out.writeInt ((int) stored.getSize());
        out.writeInt ((int) (e.declaredSize >= 0 ? e.declaredSize : (juce::int64) e.data.getSize()));
        out.writeShort (nameBytes);
        out.writeShort (0); // extra field
        if (central)
        {
            out.writeShort (0); // comment
            out.writeShort (0); // disk
            out.writeShort (0); // internal attributes
            const juce::uint32 mode = e.link ? 0120777u : 0100644u;
            out.writeInt ((int) (mode << 16));
            out.writeInt ((int) offset);
        }
        out.write (name.getData(), name.getSize());
    }

    std::vector<Entry> entries;
};
