#include "presets/PresetFileAccess.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace PresetFileAccess
{
    namespace
    {
        juce::String systemReason (int error) { return juce::String (std::strerror (error)).toLowerCase(); }

        std::optional<struct stat> statOf (const juce::File& file)
        {
            struct stat info
            {
            };

            if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
                return std::nullopt;

            return info;
        }

        Kind kindOfMode (mode_t mode)
        {
            if (S_ISREG (mode))
                return Kind::regularFile;
            if (S_ISDIR (mode))
                return Kind::folder;
            return Kind::other;
        }

        struct ScopedDescriptor
        {
            explicit ScopedDescriptor (int d)
                : descriptor (d)
            {
            }
            ~ScopedDescriptor()
            {
                if (descriptor >= 0)
                    ::close (descriptor);
            }
            ScopedDescriptor (const ScopedDescriptor&) = delete;
            ScopedDescriptor& operator= (const ScopedDescriptor&) = delete;
            const int descriptor;
        };
    }

    juce::String quoted (const juce::File& file) { return "\"" + file.getFullPathName() + "\""; }

    Kind kindOf (const juce::File& file)
    {
        const auto info = statOf (file);
        return info ? kindOfMode (info->st_mode) : Kind::missing;
    }

    std::optional<Identity> identityOf (const juce::File& file)
    {
        if (const auto info = statOf (file))
            return Identity { (juce::uint64) info->st_dev, (juce::uint64) info->st_ino };

        return std::nullopt;
    }

    std::optional<juce::File> resolvedPath (const juce::File& file)
    {
        char resolved[PATH_MAX];

        if (::realpath (file.getFullPathName().toRawUTF8(), resolved) == nullptr)
            return std::nullopt;

        return juce::File (juce::String::fromUTF8 (resolved));
    }

    bool isMarkedReadOnly (const juce::File& file)
    {
        const auto info = statOf (file);

        if (! info)
            return false;

        constexpr mode_t anyWriteBit = S_IWUSR | S_IWGRP | S_IWOTH;
        return (info->st_mode & anyWriteBit) == 0 || ::access (file.getFullPathName().toRawUTF8(), W_OK) != 0;
    }

    juce::Result readPresetFile (const juce::File& file, juce::MemoryBlock& destination)
    {
        const auto notAPreset = juce::Result::fail (quoted (file) + " is not a preset file.");

        // A first look before opening, so a device is never opened at all.
        if (kindOf (file) != Kind::regularFile)
            return notAPreset;

        // Non-blocking: a FIFO put in the file's place since the look above must
        // not hold the host's window in open().
        const ScopedDescriptor input (::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));

        if (input.descriptor < 0)
            return juce::Result::fail (quoted (file) + " could not be opened: " + systemReason (errno) + ".");

        struct stat info
        {
        };

        if (::fstat (input.descriptor, &info) != 0 || ! S_ISREG (info.st_mode))
            return notAPreset;

        if (info.st_size > maximumPresetBytes)
            return juce::Result::fail (quoted (file) + " is larger than 1 MB, far more than any preset.");

        // One byte more than the size, to notice a file that grows while read.
        const auto expected = (size_t) info.st_size;
        juce::MemoryBlock bytes (expected + 1);
        size_t total = 0;

        while (total < bytes.getSize())
        {
            const auto got = ::read (input.descriptor, static_cast<char*> (bytes.getData()) + total, bytes.getSize() - total);

            if (got < 0 && errno == EINTR)
                continue;

            if (got < 0)
                return juce::Result::fail (quoted (file) + " could not be read: " + systemReason (errno) + ".");

            if (got == 0)
                break;

            total += (size_t) got;
        }

        if (total != expected)
            return juce::Result::fail (quoted (file) + " changed while it was being read.");

        bytes.setSize (total);
        destination = std::move (bytes);
        return juce::Result::ok();
    }

    juce::Result checkSaveTarget (const juce::File& target)
    {
        const auto kind = kindOf (target);

        if (kind == Kind::folder)
            return juce::Result::fail (quoted (target) + " is a folder.");

        if (kind == Kind::other)
            return juce::Result::fail (quoted (target) + " is not a regular file.");

        if (kind == Kind::regularFile && isMarkedReadOnly (target))
            return juce::Result::fail (quoted (target) + " is read-only, so it was not replaced.");

        const auto folder = target.getParentDirectory();

        if (kindOf (folder) != Kind::folder)
            return juce::Result::fail ("The folder " + quoted (folder) + " does not exist.");

        if (isMarkedReadOnly (folder))
            return juce::Result::fail ("The folder " + quoted (folder) + " is read-only.");

        return juce::Result::ok();
    }

    juce::Result checkDeletable (const juce::File& file)
    {
        if (kindOf (file) != Kind::regularFile)
            return juce::Result::fail (quoted (file) + " is not a preset file.");

        if (isMarkedReadOnly (file.getParentDirectory()))
            return juce::Result::fail ("The folder " + quoted (file.getParentDirectory()) + " is read-only.");

        return juce::Result::ok();
    }

    juce::Result replaceFileContent (const juce::File& target, const juce::MemoryBlock& bytes)
    {
        // A name that is never listed as a preset, should a crash leave it behind.
        const auto folder = target.getParentDirectory();
        const juce::TemporaryFile temporary (target, folder.getNonexistentChildFile ("." + target.getFileName(), ".part", false));
        const auto failed = [&target] (const juce::Result& why)
        {
            return juce::Result::fail (quoted (target) + " could not be written: " + why.getErrorMessage().toLowerCase()
                                       + ". The file on disk is as it was.");
        };

        {
            juce::FileOutputStream stream (temporary.getFile(), 16384);

            if (! stream.openedOk())
                return failed (stream.getStatus());

            // flush() also syncs the file to disk, so a full disk shows here.
            stream.write (bytes.getData(), bytes.getSize());
            stream.flush();

            if (stream.getStatus().failed())
                return failed (stream.getStatus());
        }

        if (! temporary.overwriteTargetFileWithTemporary())
            return failed (juce::Result::fail ("the finished file could not be moved into place"));

        return juce::Result::ok();
    }
}
