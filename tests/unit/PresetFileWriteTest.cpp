// Writing a preset replaces the file whole or not at all: a disk that fills up
// half-way, another save of the same name at the same moment and the longest
// names the file system takes all leave either the old file or the new one.

#include "presets/PresetFileAccess.h"
#include "support/FullDiskFolder.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace halvane::test
{
    namespace
    {
        juce::MemoryBlock patterned (size_t size, char letter)
        {
            juce::MemoryBlock bytes (size);
            bytes.fillWith ((juce::uint8) letter);
            return bytes;
        }

        juce::File newScratchFolder()
        {
            const auto folder = temporaryHome().getChildFile ("preset-file-write").getNonexistentChildFile ("case", {}, false);
            EXPECT_TRUE (folder.createDirectory().wasOk());
            return folder;
        }

        juce::StringArray namesIn (const juce::File& folder)
        {
            juce::StringArray names;

            for (const auto& entry :
                 folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no))
                names.add (entry.getFileName());

            names.sort (false); // case-sensitive
            return names;
        }

        juce::MemoryBlock contentOf (const juce::File& file)
        {
            juce::MemoryBlock bytes;
            EXPECT_TRUE (file.loadFileAsData (bytes)) << file.getFullPathName();
            return bytes;
        }
    }

    TEST (PresetFileWrite, AShortWriteOnAFullDiskKeepsTheOldFileWhole)
    {
        const auto scratch = newScratchFolder();
        FullDiskFolder disk (scratch.getChildFile ("Small"));

        if (! disk.isAvailable())
            GTEST_SKIP() << "no full disk to test with: " << disk.whyUnavailable();

        const auto warm = disk.folder.getChildFile ("Warm.hvpr");
        const auto good = patterned (3000, 'g');
        ASSERT_TRUE (PresetFileAccess::replaceFileContent (warm, good).wasOk());

        // Two pages free: the system takes the first 8 KiB of the new file and
        // then says "no space" for the rest.
        ASSERT_TRUE (disk.fill (8192));
        const auto result = PresetFileAccess::replaceFileContent (warm, patterned (24628, 'n'));

        EXPECT_TRUE (result.failed()) << "a truncated file was taken as written";
        EXPECT_TRUE (result.getErrorMessage().contains (PresetFileAccess::quoted (warm))) << result.getErrorMessage();
        EXPECT_TRUE (result.getErrorMessage().contains ("no space")) << result.getErrorMessage();
        EXPECT_EQ (contentOf (warm), good) << "the old preset was changed";
        EXPECT_EQ (namesIn (disk.folder).joinIntoString (", "), "Warm.hvpr, filler") << "a temporary file was left behind";
    }

    TEST (PresetFileWrite, NamesAsLongAsTheFileSystemAllowsCanBeSaved)
    {
        const auto scratch = newScratchFolder();
        const auto accented = juce::String::fromUTF8 ("\xc3\xa9"); // two bytes

        struct Case
        {
            juce::String name; // without the extension
            int expectedBytes; // of the whole file name
        };

        const Case cases[] {
            { juce::String::repeatedString ("a", 240), 245 },
            { juce::String::repeatedString ("b", 245), 250 },
            { juce::String::repeatedString ("c", 250), 255 },
            { juce::String::repeatedString (accented, 125), 255 },
        };

        for (const auto& c : cases)
        {
            const auto target = scratch.getChildFile (c.name + ".hvpr");
            ASSERT_EQ ((int) target.getFileName().getNumBytesAsUTF8(), c.expectedBytes);
            SCOPED_TRACE (c.expectedBytes);

            // Written new, then replaced.
            for (const char letter : { 'x', 'y' })
            {
                const auto bytes = patterned (700, letter);
                const auto result = PresetFileAccess::replaceFileContent (target, bytes);

                ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
                EXPECT_EQ (contentOf (target), bytes);
            }

            EXPECT_TRUE (target.deleteFile());
            EXPECT_TRUE (namesIn (scratch).isEmpty()) << namesIn (scratch).joinIntoString (", ");
        }
    }

    // Two saves of one name at once (two instances of the plug-in, in one host or
    // two) each get a temporary file of their own: every save succeeds, and the
    // file always holds exactly one of them, never a mix.
    TEST (PresetFileConcurrency, TwoSavesOfOneNameNeverMix)
    {
        const auto scratch = newScratchFolder();
        const auto target = scratch.getChildFile ("Shared.hvpr");
        const auto first = patterned (700, 'a');
        const auto second = patterned (1300, 'b');
        constexpr int savesEach = 150;

        std::atomic<int> failures { 0 };
        std::atomic<int> mixedReads { 0 };
        juce::String firstFailure;
        std::atomic<bool> firstFailureTaken { false };

        const auto saveRepeatedly = [&] (const juce::MemoryBlock& bytes)
        {
            for (int i = 0; i < savesEach; ++i)
            {
                const auto result = PresetFileAccess::replaceFileContent (target, bytes);

                if (result.failed())
                {
                    if (! firstFailureTaken.exchange (true))
                        firstFailure = result.getErrorMessage();

                    ++failures;
                }

                // Read as the plug-in reads a preset: the framework's own
                // loadFileAsData takes the size from the path, which may by
                // then name the other save's file.
                juce::MemoryBlock seen;

                if (PresetFileAccess::readPresetFile (target, seen).wasOk() && seen != first && seen != second)
                    ++mixedReads;
            }
        };

        std::thread other (saveRepeatedly, second);
        saveRepeatedly (first);
        other.join();

        EXPECT_EQ (failures.load(), 0) << firstFailure;
        EXPECT_EQ (mixedReads.load(), 0) << "a reader saw a file that neither save wrote";

        const auto final = contentOf (target);
        EXPECT_TRUE (final == first || final == second) << final.getSize() << " bytes";
        EXPECT_EQ (namesIn (scratch).joinIntoString (", "), "Shared.hvpr") << "a temporary file was left behind";
    }
}
