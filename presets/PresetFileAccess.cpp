#include "presets/PresetFileAccess.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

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

        /** A file made for one save, removed again unless it was moved into place. */
        struct TemporaryFileBeside
        {
            TemporaryFileBeside() = default;
            TemporaryFileBeside (TemporaryFileBeside&& other) noexcept
                : path (std::move (other.path)),
                  descriptor (std::exchange (other.descriptor, -1)),
                  error (other.error),
                  owned (std::exchange (other.owned, false))
            {
            }
            TemporaryFileBeside (const TemporaryFileBeside&) = delete;
            TemporaryFileBeside& operator= (const TemporaryFileBeside&) = delete;
            TemporaryFileBeside& operator= (TemporaryFileBeside&&) = delete;

            ~TemporaryFileBeside()
            {
                close();

                if (owned)
                    ::unlink (path.toRawUTF8());
            }

            bool close()
            {
                if (descriptor < 0)
                    return true;

                // A network file system may report a failed write only here.
                return ::close (std::exchange (descriptor, -1)) == 0;
            }

            void release() { owned = false; }

            juce::String path;
            int descriptor = -1;
            int error = 0;
            bool owned = false;
        };

        juce::String randomLetters (int count)
        {
            static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
            unsigned char noise[16] {};
            jassert (count <= (int) sizeof (noise));

            if (::getrandom (noise, (size_t) count, 0) != (ssize_t) count)
            {
                // No system randomness: the exclusive create below still
                // keeps two writers apart, they just retry more often.
                juce::Random fallback;

                for (auto& n : noise)
                    n = (unsigned char) fallback.nextInt (256);
            }

            juce::String name;

            for (int i = 0; i < count; ++i)
                name << letters[noise[i] % (sizeof (letters) - 1)];

            return name;
        }

        /** A new file of a short random name beside the target, made by this
            call alone (O_EXCL), so a concurrent save or a file left by a crash
            is never written into, and a target name of any legal length can
            be saved. Its extension is never a preset's, so the menu never
            lists it. */
        TemporaryFileBeside createTemporaryBeside (const juce::File& target)
        {
            TemporaryFileBeside temporary;
            const auto folder = target.getParentDirectory();

            for (int attempt = 0; attempt < 100; ++attempt)
            {
                const auto path = folder.getChildFile (".save-" + randomLetters (10) + ".part").getFullPathName();
                const auto descriptor =
                    ::open (path.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0644);

                if (descriptor >= 0)
                {
                    temporary.path = path;
                    temporary.descriptor = descriptor;
                    temporary.owned = true;
                    return temporary;
                }

                temporary.error = errno;

                if (temporary.error != EEXIST && temporary.error != EINTR)
                    break;
            }

            return temporary;
        }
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

    juce::Result readPresetFile (const juce::File& file, juce::MemoryBlock& destination, const juce::File& requiredFolder)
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

        // Checked on the file opened, not on the path: the path names that file
        // inside the folder, links resolved, or it is refused.
        if (requiredFolder != juce::File())
        {
            const auto path = resolvedPath (file);
            const auto folder = resolvedPath (requiredFolder);
            const Identity opened { (juce::uint64) info.st_dev, (juce::uint64) info.st_ino };

            if (! path || ! folder || ! path->isAChildOf (*folder) || ! (identityOf (*path) == opened))
                return juce::Result::fail (quoted (file) + " is no longer a preset file inside the preset folder.");
        }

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
        const auto failed = [&target] (const juce::String& why)
        { return juce::Result::fail (quoted (target) + " could not be written: " + why + ". The file on disk is as it was."); };

        auto temporary = createTemporaryBeside (target);

        if (temporary.descriptor < 0)
            return failed (systemReason (temporary.error));

        const auto* data = static_cast<const char*> (bytes.getData());
        const auto size = bytes.getSize();

        // The system may take fewer bytes than asked (a disk filling up), and
        // says so only through the count.
        for (size_t written = 0; written < size;)
        {
            const auto got = ::write (temporary.descriptor, data + written, size - written);

            if (got < 0 && errno == EINTR)
                continue;

            if (got < 0)
                return failed (systemReason (errno));

            if (got == 0)
                return failed ("the disk took no more bytes");

            written += (size_t) got;
        }

        // On disk before the move, so a crash leaves the old file or the new
        // one, never a truncated one under the target's name.
        if (::fsync (temporary.descriptor) != 0)
            return failed (systemReason (errno));

        struct stat info
        {
        };

        if (::fstat (temporary.descriptor, &info) != 0 || info.st_size != (off_t) size)
            return failed ("the finished file does not have the size written");

        if (! temporary.close())
            return failed (systemReason (errno));

        if (::rename (temporary.path.toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
            return failed ("the finished file could not be moved into place: " + systemReason (errno));

        temporary.release();

        // The move itself is made lasting too; the file is in place whatever this says.
        const ScopedDescriptor folder (
            ::open (target.getParentDirectory().getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));

        if (folder.descriptor >= 0)
            ::fsync (folder.descriptor);

        return juce::Result::ok();
    }
}
