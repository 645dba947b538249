// Hosts restore their state on a thread of their own. The preset box is a
// component and reads the state tree: it must only ever run on the message
// thread, and not at all once it has gone.

#include "support/PresetBoxFixture.h"

#include <thread>

namespace halvane::test
{
    namespace
    {
        /** Records on which thread the state is marked modified. */
        struct ModifiedMarkWatcher : juce::ValueTree::Listener
        {
            void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override
            {
                if (property == juce::Identifier (StateProperties::presetHasBeenModified) && (bool) tree.getProperty (property))
                    onMessageThread.push_back (juce::MessageManager::existsAndIsCurrentThread());
            }

            std::vector<bool> onMessageThread;
        };

        class PresetBoxThread : public PresetBoxFixture
        {
        protected:
            /** Bias outside its range, so the restore writes the clamped value back
            into the tree at once, on the restoring thread. */
            static juce::MemoryBlock stateWithBiasClamped() { return stateBytes ("Host", false, 5.0f); }
        };
    }

    TEST_F (PresetBoxThread, ARestoreFromAnotherThreadReachesTheBoxOnTheMessageThread)
    {
        openBox();
        ModifiedMarkWatcher watcher;
        state().addListener (&watcher);

        const auto bytes = stateWithBiasClamped();
        std::thread host ([this, &bytes] { processor->setStateInformation (bytes.getData(), (int) bytes.getSize()); });
        host.join();

        EXPECT_TRUE (waitUntil ([this] { return stateModified(); })) << "the box never marked the changed state";
        settle();
        EXPECT_EQ (drive(), 1.0f);
        EXPECT_EQ (watcher.onMessageThread, std::vector<bool> { true });

        state().removeListener (&watcher);
    }

    TEST_F (PresetBoxThread, ARestoreFromAnotherThreadAfterTheBoxWentIsIgnored)
    {
        openBox();
        const auto bytes = stateWithBiasClamped();
        std::thread host ([this, &bytes] { processor->setStateInformation (bytes.getData(), (int) bytes.getSize()); });
        host.join();

        // The box's reaction is still queued; it must find the box gone.
        closeBox();
        settle();

        EXPECT_FALSE (stateModified());
        EXPECT_EQ (drive(), 1.0f);
    }
}
