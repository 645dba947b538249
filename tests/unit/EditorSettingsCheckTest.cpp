// A damaged editor settings file, whatever wrote it, is taken as absent: the
// editor opens at its default size and writes a fresh file.

#include "support/EditorFixture.h"

#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

using namespace halvane::test;

namespace
{
    const char* const writtenByTheEditor =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n  <VALUE name=\"sizeRatio\" val=\"0.5\"/>\n</PROPERTIES>\n";

    /** The framework's binary properties form: magic, count, then key and value
        strings. Made by hand: the table is built before JUCE starts. */
    std::string binaryProperties (const char* key, const char* value)
    {
        std::string bytes ("PROP");
        bytes += std::string ("\x01\0\0\0", 4);
        bytes.append (key, std::strlen (key) + 1);
        bytes.append (value, std::strlen (value) + 1);
        return bytes;
    }

    struct DamagedCase
    {
        const char* name;
        std::function<void (const juce::File&)> write;
        bool replacedAfterwards = true; // false: the path cannot be taken over
    };

    std::ostream& operator<< (std::ostream& os, const DamagedCase& c) { return os << c.name; }

    // Plain bytes in the table: it outlives JUCE's leak checks.
    std::function<void (const juce::File&)> holding (std::string bytes)
    {
        return [bytes] (const juce::File& file)
        {
            file.getParentDirectory().createDirectory();
            ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));
        };
    }

    const DamagedCase damagedCases[] = {
        // The framework decodes these past the end of its buffer.
        { "BinaryFormWithACutCharacter", holding (binaryProperties ("sizeRatio", "0.\xf0")) },
        { "XmlWithACutCharacter", holding ("<PROPERTIES a=\"\xf0\"") },
        { "XmlValueWithACutCharacter", holding ("<PROPERTIES><VALUE name=\"sizeRatio\" val=\"0.5\xe2\"") },
        // The framework's parser expands this entity for ever.
        { "EntityThatNeverEnds", holding ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                          "<!DOCTYPE PROPERTIES [<!ENTITY e \"xx;&\">]>\n"
                                          "<PROPERTIES>\n  <VALUE name=\"sizeRatio\" val=\"&e;\"/>\n</PROPERTIES>\n") },
        // Opening a FIFO waits for a writer that never comes.
        { "Fifo",
          [] (const juce::File& file)
          {
              file.getParentDirectory().createDirectory();
              ASSERT_EQ (::mkfifo (file.getFullPathName().toRawUTF8(), 0600), 0);
          } },
        { "FolderWithAFileInIt",
          [] (const juce::File& file)
          {
              ASSERT_TRUE (file.createDirectory());
              ASSERT_TRUE (file.getChildFile ("other").replaceWithText ("x"));
          },
          false },
        // Readable to the framework, but not what the editor writes.
        { "BinaryForm", holding (binaryProperties ("sizeRatio", "0.5")) },
        { "LargerThanTheCap",
          [] (const juce::File& file)
          {
              holding (writtenByTheEditor) (file);
              ASSERT_TRUE (file.appendText (juce::String::repeatedString (" ", 5000)));
          } },
        { "AnotherElement", holding ("<PROPERTIES><VALUE name=\"sizeRatio\" val=\"0.5\"/><EXTRA/></PROPERTIES>") },
        { "ValueAsAnElement", holding ("<PROPERTIES><VALUE name=\"sizeRatio\"><X/></VALUE></PROPERTIES>") },
        { "Comment", holding ("<PROPERTIES><!-- --><VALUE name=\"sizeRatio\" val=\"0.5\"/></PROPERTIES>") },
        { "EntityInAValue", holding ("<PROPERTIES><VALUE name=\"sizeRatio\" val=\"0&#46;5\"/></PROPERTIES>") },
        { "Truncated", holding ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n  <VALUE name=\"sizeRa") },
        { "Empty", holding ("") },
    };

    class DamagedSettings
        : public EditorTest
        , public testing::WithParamInterface<DamagedCase>
    {
    };

    TEST_P (DamagedSettings, EditorOpensAtTheDefaultSizeAndWritesAFreshFile)
    {
        GetParam().write (settingsFile());

        openEditor();
        EXPECT_EQ (editor->getWidth(), 1152);
        EXPECT_EQ (editor->getHeight(), 480);

        editor->setSize (1920, 800);
        closeEditor();

        if (GetParam().replacedAfterwards)
        {
            ASSERT_TRUE (settingsFile().existsAsFile());
            EXPECT_TRUE (settingsFile().loadFileAsString().contains ("<VALUE name=\"sizeRatio\" val=\"0.5\"/>"));

            openEditor();
            EXPECT_EQ (editor->getWidth(), 1920) << "the fresh file is read again";
        }
        else
        {
            EXPECT_TRUE (settingsFile().isDirectory());
        }
    }

    INSTANTIATE_TEST_SUITE_P (Files, DamagedSettings, testing::ValuesIn (damagedCases),
                              [] (const testing::TestParamInfo<DamagedCase>& info) { return std::string (info.param.name); });

    // Another program keeps putting a FIFO in the settings file's place and a
    // good file back. Whenever the editor looks, and whatever it finds, opening
    // it never waits on the FIFO: the file is opened once, without blocking,
    // and what was checked is what is read.
    using EditorSettingsSwap = EditorTest;

    TEST_F (EditorSettingsSwap, AFifoSwappedInNeverHoldsTheEditor)
    {
        const auto target = settingsFile();
        const auto fifo = settingsFolder.getChildFile ("swap-fifo");
        const auto good = settingsFolder.getChildFile ("swap-good");
        ASSERT_TRUE (settingsFolder.createDirectory().wasOk());

        std::atomic<bool> stop { false };
        std::atomic<int> swaps { 0 };

        std::thread swapper (
            [&]
            {
                while (! stop)
                {
                    ::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600);
                    std::rename (fifo.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8());

                    if (auto* out = std::fopen (good.getFullPathName().toRawUTF8(), "wb"))
                    {
                        std::fputs (writtenByTheEditor, out);
                        std::fclose (out);
                    }

                    std::rename (good.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8());
                    ++swaps;
                }
            });

        for (int opening = 0; opening < 40 || swaps < 1000; ++opening)
        {
            openEditor();
            const auto width = editor->getWidth();
            EXPECT_TRUE (width == 1152 || width == 1920) << width;
            closeEditor();
        }

        stop = true;
        swapper.join();
    }
}
