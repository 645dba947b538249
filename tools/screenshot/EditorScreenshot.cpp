// Opens the editor on a fresh processor and writes what it shows, at the
// default size and at full size, to PNG files.
//
//   xvfb-run -a halvane_screenshot [output folder]

#include "common/ToolEnvironment.h"
#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"

#include <iostream>

namespace
{
    bool writePng (const juce::Image& image, const juce::File& file)
    {
        file.deleteFile();
        juce::FileOutputStream stream (file);
        juce::PNGImageFormat png;
        return stream.openedOk() && png.writeImageToStream (image, stream);
    }
}

int main (int argc, char** argv)
{
    const juce::File outputFolder (argc > 1 ? juce::String (argv[1]) : juce::String (HALVANE_SCREENSHOT_DIR));
    halvane::tools::ScratchEnvironment scratch;
    juce::ScopedJuceInitialiser_GUI juce;
    scratch.keepEditorSettingsInside();

    if (! outputFolder.createDirectory())
    {
        std::cerr << "cannot create " << outputFolder.getFullPathName() << "\n";
        return 1;
    }

    int failures = 0;
    {
        auto processor = std::make_unique<CorvellAudioProcessor>();

        // Levels as they might be while audio plays, so the meters show.
        processor->leftMeterLevel = 0.62f;
        processor->rightMeterLevel = 0.55f;

        std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditor());
        editor->setVisible (true);

        for (auto size : { juce::Point<int> (1152, 480), juce::Point<int> (3840, 1600) })
        {
            editor->setSize (size.x, size.y);
            const auto file =
                outputFolder.getChildFile ("editor-" + juce::String (size.x) + "x" + juce::String (size.y) + ".png");

            if (writePng (editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f), file))
                std::cout << file.getFullPathName() << "\n";
            else
                ++failures;
        }

        editor.reset();
    }

    return failures == 0 ? 0 : 1;
}
