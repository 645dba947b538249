// How long the editor takes to open, and what its decoded images weigh.
//
// Opens the editor three times on one processor: first with an empty image
// cache (every picture is decoded), then again at once (the cache still holds
// them), then after the cache has been emptied. Each opening is timed from
// createEditor to the end of its first full paint at the default size.
//
//   xvfb-run -a halvane_editor_open [rounds]

#include "editor-open/ToolEnvironment.h"
#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"

#include "BinaryData.h"

#include <fstream>
#include <iomanip>
#include <iostream>
#include <set>
#include <string>

namespace
{
struct Opening
{
    double constructMs, firstPaintMs;
};

Opening openAndPaint (CorvellAudioProcessor& processor)
{
    const auto start = juce::Time::getMillisecondCounterHiRes();
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    const auto constructed = juce::Time::getMillisecondCounterHiRes();

    editor->setVisible (true);
    const auto picture = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    const auto painted = juce::Time::getMillisecondCounterHiRes();

    editor.reset();
    return { constructed - start, painted - start };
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

struct ImageResource
{
    const char* name;
    const char* data;
    int size;
};

// Every picture an open editor holds.
const ImageResource editorImages[] = {
    { "HALV_BACK_png", BinaryData::HALV_BACK_png, BinaryData::HALV_BACK_pngSize },
    { "Knob1_png", BinaryData::Knob1_png, BinaryData::Knob1_pngSize },
    { "Knob2_png", BinaryData::Knob2_png, BinaryData::Knob2_pngSize },
    { "knob_png", BinaryData::knob_png, BinaryData::knob_pngSize },
    { "knob_reverse_png", BinaryData::knob_reverse_png, BinaryData::knob_reverse_pngSize },
    { "knob_bidirectional_png", BinaryData::knob_bidirectional_png, BinaryData::knob_bidirectional_pngSize },
    { "meter_led_png", BinaryData::meter_led_png, BinaryData::meter_led_pngSize },
    { "Save_60x60_png", BinaryData::Save_60x60_png, BinaryData::Save_60x60_pngSize },
    { "Delete_60x60_png", BinaryData::Delete_60x60_png, BinaryData::Delete_60x60_pngSize },
    { "LeftPreset_60x60_png", BinaryData::LeftPreset_60x60_png, BinaryData::LeftPreset_60x60_pngSize },
    { "RightPreset_60x60_png", BinaryData::RightPreset_60x60_png, BinaryData::RightPreset_60x60_pngSize },
    { "UltraX_Button_png", BinaryData::UltraX_Button_png, BinaryData::UltraX_Button_pngSize },
    { "BL1_png", BinaryData::BL1_png, BinaryData::BL1_pngSize },
    { "RED1_png", BinaryData::RED1_png, BinaryData::RED1_pngSize },
};

/** Bytes of decoded pixels behind the editor's images, each shared picture counted once. */
juce::int64 printDecodedImages (CorvellAudioProcessor& processor)
{
    // With an editor open, every lookup below is a cache hit on the editor's own pictures.
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    std::set<const juce::ImagePixelData*> counted;
    juce::int64 total = 0;

    std::cout << "\nDecoded images held by an open editor:\n";

    for (const auto& resource : editorImages)
    {
        auto image = juce::ImageCache::getFromMemory (resource.data, resource.size);
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
        const auto bytes = (juce::int64) pixels.lineStride * image.getHeight();

        if (counted.insert (image.getPixelData()).second)
            total += bytes;

        std::cout << "  " << std::left << std::setw (24) << resource.name << std::right << std::setw (6) << image.getWidth()
                  << " x " << std::setw (6) << image.getHeight() << std::setw (12) << bytes << " bytes\n";
    }

    std::cout << "  total " << total << " bytes (" << std::fixed << std::setprecision (1) << (double) total / (1024.0 * 1024.0)
              << " MiB), shared by every open editor of the process\n";
    return total;
}
}

int main (int argc, char** argv)
{
    const int rounds = argc > 1 ? juce::jmax (1, std::atoi (argv[1])) : 3;
    halvane::tools::ScratchEnvironment scratch;
    juce::ScopedJuceInitialiser_GUI juce;
    scratch.keepEditorSettingsInside();

    auto processor = std::make_unique<CorvellAudioProcessor>();
    std::cout << std::fixed << std::setprecision (1)
              << "Editor opening: createEditor, then the first full paint at 1152 x 480 (ms)\n";

    const auto printOpening = [] (const char* label, const Opening& o)
    {
        std::cout << "  " << std::left << std::setw (40) << label << std::right
                  << std::setw (8) << o.constructMs << " construct" << std::setw (9) << o.firstPaintMs << " with first paint\n";
    };

    for (int round = 0; round < rounds; ++round)
    {
        juce::ImageCache::releaseUnusedImages();

        const long before = residentKilobytes();
        const auto cold = openAndPaint (*processor);
        const long afterCold = residentKilobytes();
        const auto warm = openAndPaint (*processor);

        printOpening (round == 0 ? "first opening (images decoded)" : "opening after emptying the cache", cold);
        printOpening ("next opening (images from the cache)", warm);

        if (round == 0)
            std::cout << "  resident memory grew by " << (afterCold - before) / 1024.0 << " MiB over the first opening\n";
    }

    printDecodedImages (*processor);
    processor.reset();
    return 0;
}
