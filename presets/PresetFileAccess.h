#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** Preset files and folders come from anyone (shared presets, other programs,
    a full disk), so every look at them goes through these checks. POSIX only,
    like the rest of the plug-in's file handling. */
namespace PresetFileAccess
{
    /** The real state is about 1 KB; nothing larger is read into memory. */
    constexpr juce::int64 maximumPresetBytes = 1 << 20;

    enum class Kind
    {
        missing,
        regularFile,
        folder,
        other
    };

    /** The full path in double quotes, as every message to the user names a file. */
    juce::String quoted (const juce::File& file);

    /** What the path names, links followed. A FIFO or a device is "other". */
    Kind kindOf (const juce::File& file);

    /** The file-system object a path names, links followed; two paths name the
        same folder exactly when device and inode agree. */
    struct Identity
    {
        juce::uint64 device = 0;
        juce::uint64 inode = 0;

        bool operator== (const Identity& other) const { return device == other.device && inode == other.inode; }
    };

    std::optional<Identity> identityOf (const juce::File& file);

    /** The path with every link on the way resolved, or nothing for a dangling
        or looping link. */
    std::optional<juce::File> resolvedPath (const juce::File& file);

    /** True when the file or folder is marked read-only, also for root, whom
        the system would let write regardless. */
    bool isMarkedReadOnly (const juce::File& file);

    /** Reads a whole preset file: only a regular file of at most
        maximumPresetBytes, and never blocking in open() on a FIFO. With a
        required folder, the file opened must also lie inside it, links
        resolved (a listed preset may have been swapped for a link out of the
        folder since the listing). On failure the message says in words what
        was wrong. */
    juce::Result readPresetFile (const juce::File& file, juce::MemoryBlock& destination, const juce::File& requiredFolder = {});

    /** Writes the bytes to a new temporary file beside the target and moves it
        over the target only once every byte is written and on disk, so the old
        file survives any failure (a full disk included) and no temporary file
        is left. The caller checks the target first (see checkSaveTarget). */
    juce::Result replaceFileContent (const juce::File& target, const juce::MemoryBlock& bytes);

    /** Whether a preset may be written to target: not a folder or other
        special file, not read-only, in a folder that exists and is writable. */
    juce::Result checkSaveTarget (const juce::File& target);

    /** Whether the file may be deleted: a regular file in a writable folder. */
    juce::Result checkDeletable (const juce::File& file);
}
