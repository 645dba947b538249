/*
 * Each raw .f32 file of a folder, taken in sorted path order, becomes one EvalClip by
 * de-interleaving its frames. The first channel becomes the input and, only when numChannels
 * exceeds one, the second becomes the target; further channels are read but dropped.
 */
#include "EvalClips.h"

#include <cstring>
#include <stdexcept>

std::vector<EvalClip> loadEvalClips (const juce::File& folder, int numChannels)
{
    auto files = folder.findChildFiles (juce::File::findFiles, false, "*.f32");
    files.sort();

    std::vector<EvalClip> clips;

    for (const auto& file : files)
    {
        juce::MemoryBlock data;
        const auto frameBytes = sizeof (float) * (size_t) numChannels;

        // A file whose byte count is not a whole number of frames is rejected; an empty file
        // passes and gives a clip with no samples.
        if (! file.loadFileAsData (data) || data.getSize() % frameBytes != 0)
            throw std::runtime_error ("cannot read " + file.getFullPathName().toStdString());

        const auto frames = data.getSize() / frameBytes;
        std::vector<float> samples (frames * (size_t) numChannels);
        std::memcpy (samples.data(), data.getData(), data.getSize());

        EvalClip clip;
        clip.input.resize (frames);
        if (numChannels > 1)
            clip.target.resize (frames);

        for (size_t i = 0; i < frames; ++i)
        {
            clip.input[i] = samples[i * (size_t) numChannels];
            if (numChannels > 1)
                clip.target[i] = samples[i * (size_t) numChannels + 1];
        }

        clips.push_back (std::move (clip));
    }

    return clips;
}
