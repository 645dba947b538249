/*
 * Tests what constructing the processor does on disk. It creates the preset folder and
 * Default.hvpr, keeps a default the user already has, gives a read-only documents folder back only
 * its owner's write bit, and writes nothing when HOME is empty, relative or missing. POSIX stat
 * and chmod set and read permission bits directly, so the results are checked as exact octal
 * modes. TearDown makes the documents folder 0755 before clearing it, so later tests can delete
 * what these tests locked.
 */
#include "presets/PresetBox.h"
#include "presets/ProcessorPresetManager.h"
#include "processor/DocumentsFolderAccess.h"
#include "support/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

using namespace halvane::test;

namespace
{
    // Returns the permission bits, including the setuid, setgid and sticky bits that the 07777
    // mask keeps, or 0 when stat fails.
    mode_t permissionsOf (const juce::File& file)
    {
        // Zero-initialised, so no field is read uninitialised.
        struct stat info
        {
        };
        if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
            return 0;
        return info.st_mode & 07777;
    }

    // A fatal assertion in a void helper returns only from this helper. The calling test goes on,
    // with the failure recorded.
    void setPermissions (const juce::File& file, mode_t mode)
    {
        ASSERT_EQ (::chmod (file.getFullPathName().toRawUTF8(), mode), 0);
    }

    class ProcessorConstruction : public ::testing::Test
    {
    protected:
        void SetUp() override { clearDocumentsFolder(); }
        void TearDown() override
        {
            // Let later tests delete whatever these tests locked down.
            if (documentsFolder().isDirectory())
                setPermissions (documentsFolder(), 0755);
            clearDocumentsFolder();
        }
    };
}

// The first construction writes Default.hvpr, whose bytes equal the new state. That state is named
// "Default" and unmodified. The manager reports the folder and the ".hvpr" extension.
TEST_F (ProcessorConstruction, FirstConstructionCreatesThePresetFolderAndTheDefaultPreset)
{
    ASSERT_FALSE (documentsFolder().exists());

    auto processor = makeProcessor();

    const auto defaultPreset = presetFolder().getChildFile ("Default.hvpr");
    ASSERT_TRUE (defaultPreset.existsAsFile());
    EXPECT_EQ (processor->getPresetManager().presetDirectory, presetFolder());
    EXPECT_EQ (processor->getPresetManager().presetExtension, ".hvpr");

    juce::MemoryBlock stored;
    ASSERT_TRUE (defaultPreset.loadFileAsData (stored));
    EXPECT_EQ (stored, stateOf (*processor));

    const auto tree = treeOf (stored);
    EXPECT_EQ (tree.getProperty ("Current_Selected_Preset").toString(), "Default");
    EXPECT_FALSE ((bool) tree.getProperty ("Preset_Has_Been_Modified"));
}

// A non-empty, ordinary-sized Default.hvpr is left as it is, even when it is plain text rather
// than a saved state. The new processor is still named "Default" and unmodified.
TEST_F (ProcessorConstruction, LaterConstructionsKeepTheUsersDefaultPreset)
{
    makeProcessor();
    const auto defaultPreset = presetFolder().getChildFile ("Default.hvpr");
    ASSERT_TRUE (defaultPreset.replaceWithText ("edited by the user"));

    auto second = makeProcessor();

    EXPECT_EQ (defaultPreset.loadFileAsString(), "edited by the user");
    EXPECT_EQ (second->getValueTreeState().state.getProperty ("Current_Selected_Preset").toString(), "Default");
    EXPECT_FALSE ((bool) second->getValueTreeState().state.getProperty ("Preset_Has_Been_Modified"));
}

// A deleted default preset is written again. The state's root type is "Halvane".
TEST_F (ProcessorConstruction, ADeletedDefaultPresetComesBack)
{
    makeProcessor();
    const auto defaultPreset = presetFolder().getChildFile ("Default.hvpr");
    ASSERT_TRUE (defaultPreset.deleteFile());

    auto second = makeProcessor();

    EXPECT_TRUE (defaultPreset.existsAsFile());
    EXPECT_EQ (treeOf (stateOf (*second)).getType().toString(), "Halvane");
}

// Clearing the read-only flag with juce::File::setReadOnly would make the
// documents folder writable by everyone on POSIX systems; only the owner's
// write permission may come back.
TEST_F (ProcessorConstruction, RestoringWriteAccessAddsOnlyTheOwnersWriteBit)
{
    // Each case is a mode before and the mode expected after. Only the owner's write bit 0200 is
    // added; for example, 0575 becomes 0775 and 0511 becomes 0711, with the group and other bits
    // untouched.
    struct Case
    {
        mode_t before, after;
    };
    const Case cases[] = {
        { 0555, 0755 }, { 0500, 0700 }, { 0700, 0700 }, { 0755, 0755 }, { 0575, 0775 }, { 0511, 0711 },
    };

    const auto folder = documentsFolder().getChildFile ("permissions");
    ASSERT_TRUE (folder.createDirectory());
    const auto inside = folder.getChildFile ("notes.txt");
    const auto insideFolder = folder.getChildFile ("sub");
    ASSERT_TRUE (inside.replaceWithText ("kept"));
    ASSERT_TRUE (insideFolder.createDirectory());
    // The folder's contents get distinct modes to show the call does not work recursively.
    setPermissions (inside, 0444);
    setPermissions (insideFolder, 0555);

    for (const auto& c : cases)
    {
        // Shows the starting mode in octal when a case fails.
        SCOPED_TRACE (testing::Message() << std::oct << c.before);
        setPermissions (folder, c.before);
        restoreOwnerWriteAccess (folder);
        EXPECT_EQ (permissionsOf (folder), c.after);
    }

    EXPECT_EQ (permissionsOf (inside), (mode_t) 0444);
    EXPECT_EQ (permissionsOf (insideFolder), (mode_t) 0555);
    EXPECT_EQ (inside.loadFileAsString(), "kept");

    // Give write access back so the folder and its subfolder can be deleted afterwards.
    setPermissions (insideFolder, 0755);
    setPermissions (folder, 0755);
    restoreOwnerWriteAccess (folder.getChildFile ("missing")); // nothing to do, nothing reported
}

// A 0555 documents folder becomes 0755, its file inside keeps 0400, and the default preset is
// created. A 0700 folder is already writable by its owner and stays 0700.
TEST_F (ProcessorConstruction, AReadOnlyDocumentsFolderGetsOnlyItsOwnerWriteBitBack)
{
    ASSERT_TRUE (documentsFolder().createDirectory());
    const auto letter = documentsFolder().getChildFile ("letter.txt");
    ASSERT_TRUE (letter.replaceWithText ("dear"));
    setPermissions (letter, 0400);
    setPermissions (documentsFolder(), 0555);

    auto processor = makeProcessor();

    EXPECT_EQ (permissionsOf (documentsFolder()), (mode_t) 0755);
    EXPECT_EQ (permissionsOf (letter), (mode_t) 0400);
    EXPECT_TRUE (presetFolder().getChildFile ("Default.hvpr").existsAsFile());

    setPermissions (documentsFolder(), 0700);
    auto second = makeProcessor();
    EXPECT_EQ (permissionsOf (documentsFolder()), (mode_t) 0700);
}

TEST_F (ProcessorConstruction, ConstructionNamesTheDefaultPresetUnmodified)
{
    auto processor = makeProcessor();
    const auto& state = processor->getValueTreeState().state;

    EXPECT_EQ (state.getType().toString(), "Halvane");
    EXPECT_EQ (state.getProperty ("Current_Selected_Preset").toString(), "Default");
    EXPECT_FALSE ((bool) state.getProperty ("Preset_Has_Been_Modified"));
    // The preset list is empty right after construction.
    EXPECT_TRUE (processor->getPresetManager().presetFiles.isEmpty());
}

TEST_F (ProcessorConstruction, WorksWithoutAPresetFolder)
{
    // A plain file where the maker's folder should be: nothing can be created.
    ASSERT_TRUE (documentsFolder().createDirectory());
    ASSERT_TRUE (documentsFolder().getChildFile ("Ardwyn").replaceWithText ("in the way"));

    auto processor = makeProcessor();

    EXPECT_FALSE (presetFolder().exists());
    // The processor still has all 13 parameters even when no preset folder can be made.
    EXPECT_EQ (processor->getParameters().size(), 13);
}

// The framework makes an empty HOME into a documents folder at the file
// system's root and a relative one into a folder below the host's working
// folder. Neither is the user's: no preset folder then, nothing written
// anywhere, and the preset box says so.
TEST_F (ProcessorConstruction, WithoutAnAbsoluteExistingHomeThereIsNoPresetFolder)
{
    // The destructor puts back HOME and the working folder even when an assertion ends the test
    // early.
    struct RestoredAfterwards
    {
        const std::string home = std::getenv ("HOME");
        const juce::File workingFolder = juce::File::getCurrentWorkingDirectory();

        ~RestoredAfterwards()
        {
            ::setenv ("HOME", home.c_str(), 1);
            workingFolder.setAsCurrentWorkingDirectory();
        }
    } restored;

    // A working folder inside the temporary home, so anything a relative HOME makes below it can
    // be found and counted.
    const auto working = temporaryHome().getChildFile ("host-working-folder");
    ASSERT_TRUE (working.createDirectory().wasOk());
    ASSERT_TRUE (working.setAsCurrentWorkingDirectory());

    // Where an empty HOME would put the documents folder. It is checked only if it did not exist
    // before the test.
    const juce::File atRoot ("/Documents");
    const juce::File missingHome ("/halvane-missing-home");
    const auto rootHadDocuments = atRoot.exists();
    ASSERT_FALSE (missingHome.exists());

    // Empty, two relative forms, and an absolute path that does not exist.
    for (const char* home : { "", "relative", "./relative/home", "/halvane-missing-home" })
    {
        SCOPED_TRACE (std::string ("HOME=") + home);
        ::setenv ("HOME", home, 1);

        {
            // An inner scope, so the processor and the box are destroyed before the disk is
            // checked.
            auto processor = makeProcessor();
            auto& manager = processor->getPresetManager();
            EXPECT_EQ (manager.presetDirectory, juce::File());

            // With no preset folder, the box shows "No Preset Folder", no selected text and no
            // items.
            PresetBox box (manager);
            EXPECT_EQ (box.getTextWhenNothingSelected(), "No Preset Folder");
            EXPECT_TRUE (box.getText().isEmpty()) << box.getText();
            EXPECT_EQ (box.getNumItems(), 0);
        }

        EXPECT_EQ (working.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 0)
            << "written below the working folder";
        EXPECT_FALSE (missingHome.exists()) << "a home folder was made";

        if (! rootHadDocuments)
        {
            EXPECT_FALSE (atRoot.exists()) << "written at the file system's root";
            // Removes anything created at the root so the next HOME value starts clean.
            atRoot.deleteRecursively();
        }

        // Recreate the working folder empty for the next value.
        working.deleteRecursively();
        working.createDirectory();
        missingHome.deleteRecursively();
    }
}
