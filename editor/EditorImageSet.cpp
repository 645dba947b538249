/*
 * acquire hands out one process-wide set, held through a static weak pointer and made anew only
 * after every holder has let go. Building the set runs each listed resource through cachedImage,
 * which fills JUCE's image cache under the key getFromMemory looks up. Later getFromMemory calls
 * therefore reuse these pixels while the set's handles keep them alive.
 */
#include "editor/EditorImageSet.h"

#include "editor/EmbeddedPngDecoder.h"

#include "BinaryData.h"

const std::vector<EditorImageSet::Resource>& EditorImageSet::resources()
{
    // A function-local static, so the list is built on the first call and every call returns that
    // same vector.
    static const std::vector<Resource> list {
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

    return list;
}

juce::Image EditorImageSet::cachedImage (const char* data, int size)
{
    // The key getFromMemory uses, so its later look-ups find this image.
    const auto key = (juce::int64) (juce::pointer_sized_int) data;
    auto image = juce::ImageCache::getFromHashCode (key);

    if (image.isNull())
    {
        // The quick decoder is tried first. When it gives a null image, JUCE's general image
        // loaders get the same bytes.
        image = EmbeddedPngDecoder::decode (data, (size_t) size);

        if (image.isNull())
            image = juce::ImageFileFormat::loadFrom (data, (size_t) size);

        juce::ImageCache::addImageToCache (image, key);
    }

    return image;
}

EditorImageSet::EditorImageSet()
{
    for (const auto& resource : resources())
        images.push_back (cachedImage (resource.data, resource.size));
}

EditorImageSet::~EditorImageSet() = default;

std::shared_ptr<const EditorImageSet> EditorImageSet::acquire()
{
    static std::weak_ptr<const EditorImageSet> current;

    // lock gives null once the last shared_ptr is gone, and then a new set is built and its images
    // looked up or decoded again.
    if (auto set = current.lock())
        return set;

    // Built with new because the constructor is private, which make_shared could not reach.
    std::shared_ptr<const EditorImageSet> set (new EditorImageSet());
    current = set;
    return set;
}
