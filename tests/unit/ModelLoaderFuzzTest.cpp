#include "support/NeuralPreampModelFixtures.h"

#include "models/ModelLoader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>

// Damaged model files, byte by byte and member by member. Under AddressSanitizer
// any read or write outside an array fails the run; a file either loads or
// throws one of the JSON library's exceptions, and the slot stays usable.

using namespace halvane::test;
using json = nlohmann::json;

namespace
{
    /** A valid model with short numbers, so each attempt parses quickly. */
    json compactModel()
    {
        auto w = makeRandomWeights (99, 1);
        auto round = [] (float& v) { v = std::round (v * 100.0f) / 100.0f; };

        for (auto& row : w.weightIh)
            for (auto& v : row)
                round (v);
        for (auto& row : w.weightHh)
            for (auto& v : row)
                round (v);
        for (auto& v : w.biasIh)
            round (v);
        for (auto& v : w.biasHh)
            round (v);
        for (auto& v : w.linWeight)
            round (v);
        return toJson (w);
    }

    /** Loads the bytes; true if they loaded. Anything but a JSON library error fails the test. */
    bool loadsOrThrowsJsonError (NeuralPreampModel& model, const std::string& text)
    {
        bool loaded = false;

        try
        {
            model.loadModel (toMemoryBlock (text));
            loaded = true;
        }
        catch (const json::exception&)
        {
        }
        catch (...)
        {
            ADD_FAILURE() << "an exception that is not the JSON library's";
        }

        // Whatever happened, the slot still runs over its own arrays.
        float samples[16] = { 0.1f, -0.2f, 0.3f };
        model.processBlockMono (samples, samples, 16);
        model.processBlockConditioned (samples, 0.5f, samples, 16);
        model.processBlockTwoControls (samples, 0.5f, 0.25f, samples, 16);
        model.resetState();
        return loaded;
    }

    TEST (ModelLoaderFuzz, TruncatedFilesThrowAndNeverReadPastTheText)
    {
        const std::string text = compactModel().dump();
        auto model = std::make_unique<NeuralPreampModel>();
        int loaded = 0;

        for (size_t length = 0; length < text.size(); length += length < 64 ? 1 : 211)
            loaded += loadsOrThrowsJsonError (*model, text.substr (0, length));

        for (size_t length = text.size() - 64; length < text.size(); ++length)
            loaded += loadsOrThrowsJsonError (*model, text.substr (0, length));

        EXPECT_EQ (loaded, 0);
        EXPECT_TRUE (loadsOrThrowsJsonError (*model, text));
    }

    TEST (ModelLoaderFuzz, FlippedBytesLoadOrThrow)
    {
        const std::string text = compactModel().dump();
        const std::string alphabet = "[]{},:\"0123456789.eE+- \x01\xff";
        std::mt19937 random (1234);
        auto model = std::make_unique<NeuralPreampModel>();
        int loaded = 0, thrown = 0;

        for (int attempt = 0; attempt < 600; ++attempt)
        {
            auto damaged = text;
            const int flips = 1 + (int) (random() % 3);

            for (int f = 0; f < flips; ++f)
            {
                const auto at = random() % damaged.size();
                damaged[at] = random() % 2 == 0 ? alphabet[random() % alphabet.size()] : (char) (random() & 0xff);
            }

            (loadsOrThrowsJsonError (*model, damaged) ? loaded : thrown)++;
        }

        // Both outcomes occur: some flips only change a digit, most break the file.
        EXPECT_GT (loaded, 0);
        EXPECT_GT (thrown, 0);
    }

    /** Picks one of the state_dict's arrays, or one row of a matrix, at random. */
    json& randomArray (json& file, std::mt19937& random)
    {
        auto& state = file["state_dict"];
        auto it = state.begin();
        std::advance (it, (std::ptrdiff_t) (random() % state.size()));
        json& chosen = *it;

        if (chosen.is_array() && ! chosen.empty() && chosen[0].is_array() && random() % 2 == 0)
            return chosen[random() % chosen.size()];

        return chosen;
    }

    TEST (ModelLoaderFuzz, ReshapedMembersLoadOrThrow)
    {
        const json original = compactModel();
        std::mt19937 random (4321);
        auto model = std::make_unique<NeuralPreampModel>();
        int loaded = 0, thrown = 0;

        for (int attempt = 0; attempt < 400; ++attempt)
        {
            json file = original;
            json& target = randomArray (file, random);

            switch (random() % 6)
            {
                case 0: // shorter, possibly empty
                    if (target.is_array())
                        target.erase (target.begin() + (std::ptrdiff_t) (random() % (target.size() + 1)), target.end());
                    break;
                case 1: // one element of another type
                    if (target.is_array() && ! target.empty())
                    {
                        const json replacements[] = { nullptr, "x",  json::object(), json::array(),
                                                      true,    1e39, -0.0,           json::array ({ 1, 2 }) };
                        target[random() % target.size()] = replacements[random() % std::size (replacements)];
                    }
                    break;
                case 2: // longer
                    if (target.is_array())
                        for (int i = 0; i < 3; ++i)
                            target.push_back (target.empty() ? json (0.5) : target.back());
                    break;
                case 3: // a member gone
                    file["state_dict"].erase (file["state_dict"].begin());
                    break;
                case 4: // another input size, with the same arrays
                    file["model_data"]["input_size"] = (int) (random() % 5);
                    break;
                default: // the whole member replaced by a scalar
                    target = (random() % 2 == 0) ? json (2.0) : json ("rows");
                    break;
            }

            (loadsOrThrowsJsonError (*model, file.dump()) ? loaded : thrown)++;
        }

        EXPECT_GT (loaded, 0);
        EXPECT_GT (thrown, 0);
    }
}
