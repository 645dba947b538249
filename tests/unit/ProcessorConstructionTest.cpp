#include "presets/ProcessorPresetManager.h"
#include "processor/DocumentsFolderAccess.h"
#include "support/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace halvane::test;

namespace
{
    mode_t permissionsOf (const juce::File& file)
    {
        struct stat info
        {
        };
        if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
            return 0;
        return info.st_mode & 07777;
    }

    void setPermissions (const juce::File& file, mode_t mode)
    {
        ASSERT_EQ (::chmod (file.getFullPathName().toRawUTF8(), mode), 0);
    }

    class ProcessorConstructionTest : public ::testing::Test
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

TEST_F (ProcessorConstructionTest, FirstConstructionCreatesThePresetFolderAndTheDefaultPreset)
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

TEST_F (ProcessorConstructionTest, LaterConstructionsKeepTheUsersDefaultPreset)
{
    makeProcessor();
    const auto defaultPreset = presetFolder().getChildFile ("Default.hvpr");
    ASSERT_TRUE (defaultPreset.replaceWithText ("edited by the user"));

    auto second = makeProcessor();

    EXPECT_EQ (defaultPreset.loadFileAsString(), "edited by the user");
    EXPECT_EQ (second->getValueTreeState().state.getProperty ("Current_Selected_Preset").toString(), "Default");
    EXPECT_FALSE ((bool) second->getValueTreeState().state.getProperty ("Preset_Has_Been_Modified"));
}

TEST_F (ProcessorConstructionTest, ADeletedDefaultPresetComesBack)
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
TEST_F (ProcessorConstructionTest, RestoringWriteAccessAddsOnlyTheOwnersWriteBit)
{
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
    setPermissions (inside, 0444);
    setPermissions (insideFolder, 0555);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << std::oct << c.before);
        setPermissions (folder, c.before);
        restoreOwnerWriteAccess (folder);
        EXPECT_EQ (permissionsOf (folder), c.after);
    }

    EXPECT_EQ (permissionsOf (inside), (mode_t) 0444);
    EXPECT_EQ (permissionsOf (insideFolder), (mode_t) 0555);
    EXPECT_EQ (inside.loadFileAsString(), "kept");

    setPermissions (insideFolder, 0755);
    setPermissions (folder, 0755);
    restoreOwnerWriteAccess (folder.getChildFile ("missing")); // nothing to do, nothing reported
}

TEST_F (ProcessorConstructionTest, AReadOnlyDocumentsFolderGetsOnlyItsOwnerWriteBitBack)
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

TEST_F (ProcessorConstructionTest, ConstructionNamesTheDefaultPresetUnmodified)
{
    auto processor = makeProcessor();
    const auto& state = processor->getValueTreeState().state;

    EXPECT_EQ (state.getType().toString(), "Halvane");
    EXPECT_EQ (state.getProperty ("Current_Selected_Preset").toString(), "Default");
    EXPECT_FALSE ((bool) state.getProperty ("Preset_Has_Been_Modified"));
    EXPECT_TRUE (processor->getPresetManager().presetFiles.isEmpty());
}

TEST_F (ProcessorConstructionTest, WorksWithoutAPresetFolder)
{
    // A plain file where the maker's folder should be: nothing can be created.
    ASSERT_TRUE (documentsFolder().createDirectory());
    ASSERT_TRUE (documentsFolder().getChildFile ("Ardwyn").replaceWithText ("in the way"));

    auto processor = makeProcessor();

    EXPECT_FALSE (presetFolder().exists());
    EXPECT_EQ (processor->getParameters().size(), 13);
}
