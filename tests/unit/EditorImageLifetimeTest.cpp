// How long the editor's decoded pictures live: from the first opening of an
// editor until the last processor that opened one goes, whatever the image
// cache's timeout, and shared by every instance of the process.

#include "editor/EditorImageSet.h"
#include "support/EditorFixture.h"

#include <BinaryData.h>

namespace
{
    juce::Image cachedOnly (const EditorImageSet::Resource& resource)
    {
        return juce::ImageCache::getFromHashCode ((juce::int64) (juce::pointer_sized_int) resource.data);
    }

    /** What the cache's timer does once its timeout has passed: drop every image nothing else holds. */
    void letTheCacheTimeoutPass() { juce::ImageCache::releaseUnusedImages(); }

    std::vector<const juce::ImagePixelData*> pixelsInCache()
    {
        std::vector<const juce::ImagePixelData*> pixels;

        for (const auto& resource : EditorImageSet::resources())
            pixels.push_back (cachedOnly (resource).getPixelData());

        return pixels;
    }

    using halvane::test::EditorTest;
}

class EditorImageLifetime : public EditorTest
{
protected:
    void SetUp() override { letTheCacheTimeoutPass(); }
};

TEST_F (EditorImageLifetime, ReopenedEditorFindsTheImagesDecodedAfterTheCacheTimeout)
{
    openEditor();
    const auto whileOpen = pixelsInCache();
    closeEditor();

    letTheCacheTimeoutPass();

    for (const auto& resource : EditorImageSet::resources())
        EXPECT_TRUE (cachedOnly (resource).isValid()) << resource.name << " was dropped with the processor still there";

    openEditor();
    EXPECT_EQ (pixelsInCache(), whileOpen);

    // The editor draws from those same pictures: a look's strip is the cached one.
    const auto background = juce::ImageCache::getFromMemory (BinaryData::HALV_BACK_png, BinaryData::HALV_BACK_pngSize);
    EXPECT_EQ (background.getPixelData(), whileOpen.front());
}

TEST_F (EditorImageLifetime, ProcessorsShareOneSetAndTheLastOneReleasesIt)
{
    openEditor();
    closeEditor();

    auto second = halvane::test::makeProcessor();
    std::unique_ptr<juce::AudioProcessorEditor> secondEditor (second->createEditor());
    const auto shared = pixelsInCache();
    secondEditor.reset();

    processor.reset();
    letTheCacheTimeoutPass();
    EXPECT_EQ (pixelsInCache(), shared) << "the second processor still holds the images";

    second.reset();
    letTheCacheTimeoutPass();

    for (const auto& resource : EditorImageSet::resources())
        EXPECT_TRUE (cachedOnly (resource).isNull()) << resource.name << " outlived every processor";
}

TEST_F (EditorImageLifetime, AProcessorThatNeverOpenedAnEditorDecodesNothing)
{
    for (const auto& resource : EditorImageSet::resources())
        EXPECT_TRUE (cachedOnly (resource).isNull()) << resource.name;
}
