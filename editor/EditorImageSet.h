#pragma once

#include <juce_graphics/juce_graphics.h>

#include <memory>
#include <vector>

/** Every picture the editor shows, decoded once and kept in JUCE's image cache
    for as long as any processor of the process holds the set.

    The editor and its looks still take their images through
    juce::ImageCache::getFromMemory; this set only fills the cache first (with
    the quick decoder where it applies) and holds a handle to each image, so
    the cache's timeout never drops them while a plug-in instance lives. The
    decoded pixels are shared by every instance, as the cache shares them. */
class EditorImageSet
{
public:
    struct Resource
    {
        const char* name;
        const char* data;
        int size;
    };

    /** The embedded images an open editor holds. */
    static const std::vector<Resource>& resources();

    /** The one set of the process, made (and the images decoded) on first use;
        it lives until the last holder lets go. Message thread only. */
    static std::shared_ptr<const EditorImageSet> acquire();

    /** The image JUCE's image cache keeps for an embedded resource: the cached
        one, else the resource decoded and added to the cache. */
    static juce::Image cachedImage (const char* data, int size);

    ~EditorImageSet();

private:
    EditorImageSet();

    std::vector<juce::Image> images;

    JUCE_DECLARE_NON_COPYABLE (EditorImageSet)
};
