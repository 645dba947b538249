// Hosts save and restore the state on threads of their own, under the
// value-tree state's lock. The preset manager and box change the state's two
// preset properties on the message thread: they take the same lock, so a
// host call waits until such a change is complete.
//
// These tests block on purpose: they run with a short timeout of their own
// (tests/CMakeLists.txt).

#include "support/PresetBoxFixture.h"

#include <atomic>
#include <functional>
#include <thread>

namespace halvane::test
{
    namespace
    {
        /** At the first change of a preset property made on the message thread,
            starts a host thread and notes whether its call ran to the end while
            that change was still in progress. */
        struct HostCallDuringPresetWrite : juce::ValueTree::Listener
        {
            explicit HostCallDuringPresetWrite (std::function<void()> call)
                : hostCall (std::move (call))
            {
            }

            ~HostCallDuringPresetWrite() override { finish(); }

            void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property) override
            {
                const auto isPresetProperty = property == juce::Identifier (StateProperties::currentSelectedPreset)
                                              || property == juce::Identifier (StateProperties::presetHasBeenModified);

                if (started || ! isPresetProperty || ! juce::MessageManager::existsAndIsCurrentThread())
                    return;

                started = true;
                host = std::thread (
                    [this]
                    {
                        hostCall();
                        hostDone = true;
                    });

                // Far longer than the call takes when nothing holds it up.
                juce::Thread::sleep (300);
                hostRanDuringWrite = hostDone.load();
            }

            void finish()
            {
                if (host.joinable())
                    host.join();
            }

            std::function<void()> hostCall;
            std::thread host;
            std::atomic<bool> hostDone { false };
            bool started = false;
            bool hostRanDuringWrite = false;
        };

        class StateLock;

        struct PresetWrite
        {
            const char* name;
            std::function<void (StateLock&)> run;
        };

        struct HostCall
        {
            const char* name;
            std::function<void (CorvellAudioProcessor&)> call;
        };

        class StateLock
            : public PresetBoxFixture
            , public testing::WithParamInterface<std::tuple<PresetWrite, HostCall>>
        {
        public:
            using PresetBoxFixture::stateBytes;

            void saveAPreset() { manager->savePreset (box.get(), folder.getChildFile ("Warm.hvpr")); }

            void deleteTheSelectedPreset()
            {
                box->setSelectedItemIndex (0, juce::dontSendNotification);
                box->deleteSelectedPreset();
            }

            void markAfterAHostRestore()
            {
                // Bias out of range: the restore writes the clamped value back into
                // the tree on the host's thread, and the box marks the state modified
                // on the message thread afterwards.
                const auto bytes = stateBytes ("Host", false, 5.0f);
                std::thread restoring ([&] { processor->setStateInformation (bytes.getData(), (int) bytes.getSize()); });
                restoring.join();
                EXPECT_TRUE (waitUntil ([this] { return stateModified(); }));
            }
        };

        std::ostream& operator<< (std::ostream& os, const PresetWrite& w) { return os << w.name; }
        std::ostream& operator<< (std::ostream& os, const HostCall& c) { return os << c.name; }

        const PresetWrite presetWrites[] = {
            { "SavingAPreset", [] (StateLock& t) { t.saveAPreset(); } },
            { "DeletingAPreset", [] (StateLock& t) { t.deleteTheSelectedPreset(); } },
            { "MarkingAfterAHostRestore", [] (StateLock& t) { t.markAfterAHostRestore(); } },
        };

        const HostCall hostCalls[] = {
            { "Save",
              [] (CorvellAudioProcessor& processor)
              {
                  juce::MemoryBlock bytes;
                  processor.getStateInformation (bytes);
              } },
            { "Restore",
              [] (CorvellAudioProcessor& processor)
              {
                  const auto bytes = StateLock::stateBytes ("FromTheHost", false, 0.3f);
                  processor.setStateInformation (bytes.getData(), (int) bytes.getSize());
              } },
        };
    }

    TEST_P (StateLock, AHostCallWaitsUntilAPresetPropertyIsWritten)
    {
        const auto& [write, hostCall] = GetParam();

        writePreset ("A.hvpr", 0.4f);
        openBox();

        HostCallDuringPresetWrite watcher ([this, call = hostCall.call] { call (*processor); });
        state().addListener (&watcher);

        write.run (*this);
        watcher.finish();
        state().removeListener (&watcher);

        ASSERT_TRUE (watcher.started) << "the action changed no preset property";
        EXPECT_FALSE (watcher.hostRanDuringWrite) << "the host's call ran while the message thread wrote the state";
        settle();
    }

    INSTANTIATE_TEST_SUITE_P (MessageThreadWrites, StateLock,
                              testing::Combine (testing::ValuesIn (presetWrites), testing::ValuesIn (hostCalls)),
                              [] (const testing::TestParamInfo<std::tuple<PresetWrite, HostCall>>& info)
                              { return std::string (std::get<0> (info.param).name) + "_" + std::get<1> (info.param).name; });
}
