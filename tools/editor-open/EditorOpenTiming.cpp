// How long the editor takes to open, and what its decoded images weigh.
//
// Opens the editor on one processor: first with an empty image cache (every
// picture is decoded), then again at once, then, round after round, after
// the window stayed closed past the image cache's timeout (the cache is told
// to drop every picture nothing else holds, which is what its timer does).
// Each opening is timed from createEditor to the end of its first full paint
// at the default size; a second paint of the same editor shows what the first
// paint spends beyond it.
//
//   xvfb-run -a halvane_editor_open [rounds] [--decode-first]
//
// --decode-first decodes the images on their own before the first opening
// and times that, to split the first opening into decoding and the rest.

#include "common/ToolEnvironment.h"
#include "editor/EditorImageSet.h"
#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"

#include <fstream>
#include <iomanip>
#include <iostream>
#include <set>
#include <string>

namespace
{
    struct Opening
    {
        double constructMs, firstPaintMs, repaintMs;
    };

    Opening openAndPaint (CorvellAudioProcessor& processor)
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        const auto constructed = juce::Time::getMillisecondCounterHiRes();

        editor->setVisible (true);
        const auto picture = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
        const auto painted = juce::Time::getMillisecondCounterHiRes();
        const auto again = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
        const auto repainted = juce::Time::getMillisecondCounterHiRes();

        editor.reset();
        return { constructed - start, painted - start, repainted - painted };
    }

    long residentKilobytes()
    {
        std::ifstream status ("/proc/self/status");
        std::string line;

        while (std::getline (status, line))
            if (line.rfind ("VmRSS:", 0) == 0)
                return std::stol (line.substr (6));

        return 0;
    }

    /** Bytes of decoded pixels behind the editor's images, each shared picture counted once. */
    juce::int64 printDecodedImages (CorvellAudioProcessor& processor)
    {
        // With an editor open, every lookup below is a cache hit on the editor's own pictures.
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        std::set<const juce::ImagePixelData*> counted;
        juce::int64 total = 0;

        std::cout << "\nDecoded images held by an open editor:\n";

        for (const auto& resource : EditorImageSet::resources())
        {
            auto image = juce::ImageCache::getFromMemory (resource.data, resource.size);
            const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
            const auto bytes = (juce::int64) pixels.lineStride * image.getHeight();

            if (counted.insert (image.getPixelData()).second)
                total += bytes;

            std::cout << "  " << std::left << std::setw (24) << resource.name << std::right << std::setw (6) << image.getWidth()
                      << " x " << std::setw (6) << image.getHeight() << std::setw (12) << bytes << " bytes\n";
        }

        std::cout << "  total " << total << " bytes (" << std::fixed << std::setprecision (1)
                  << (double) total / (1024.0 * 1024.0) << " MiB), shared by every open editor of the process\n";
        return total;
    }
}

int main (int argc, char** argv)
{
    const int rounds = argc > 1 ? juce::jmax (1, std::atoi (argv[1])) : 3;
    const bool decodeFirst = argc > 2 && juce::String (argv[2]) == "--decode-first";
    halvane::tools::ScratchEnvironment scratch;
    juce::ScopedJuceInitialiser_GUI juce;
    scratch.keepEditorSettingsInside();

    auto processor = std::make_unique<CorvellAudioProcessor>();
    std::cout << std::fixed << std::setprecision (1);

    if (decodeFirst)
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        processor->keepEditorImages();
        std::cout << "Decoding the editor's images on their own: " << juce::Time::getMillisecondCounterHiRes() - start << " ms\n";
    }

    std::cout << "Editor opening: createEditor, then the first full paint at 1152 x 480 (ms)\n";

    const auto printOpening = [] (const char* label, const Opening& o)
    {
        std::cout << "  " << std::left << std::setw (40) << label << std::right << std::setw (8) << o.constructMs << " construct"
                  << std::setw (9) << o.firstPaintMs << " with first paint" << std::setw (7) << o.repaintMs
                  << " a second paint\n";
    };

    for (int round = 0; round < rounds; ++round)
    {
        // Before the first opening this empties the cache; later it stands for
        // the window staying closed past the cache's timeout.
        juce::ImageCache::releaseUnusedImages();

        const long before = residentKilobytes();
        const auto cold = openAndPaint (*processor);
        const long afterCold = residentKilobytes();
        const auto warm = openAndPaint (*processor);

        printOpening (round == 0 ? "first opening (images decoded)" : "opening after the cache's timeout", cold);
        printOpening ("next opening (at once)", warm);

        if (round == 0)
            std::cout << "  resident memory grew by " << (afterCold - before) / 1024.0 << " MiB over the first opening\n";
    }

    printDecodedImages (*processor);
    processor.reset();
    return 0;
}
