/*
 * Builds test signals from a JSON description and reads the circuit's recorded windows from a
 * float WAV file. loadEvalSignals fills an EvalSignalSet with each signal's tones, envelope times
 * and analysis window, and throws std::runtime_error on any missing field. render then synthesises
 * a signal at any rate, and the window helpers turn its seconds into sample indices at that rate.
 * readFloatWav walks the RIFF chunks itself, reading little-endian fields byte by byte, and
 * returns the first data chunk that follows a mono 32-bit float format chunk.
 */
#include "EvalSignals.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace
{
    constexpr double twoPi = 6.283185307179586;

    [[noreturn]] void fail (const juce::String& message) { throw std::runtime_error (message.toStdString()); }

    // Accepts JSON integers as well as doubles, so "length": 2 and "length": 2.0 read alike; a
    // missing property comes back void and fails.
    double number (const juce::var& object, const char* name)
    {
        const auto value = object.getProperty (name, {});
        if (! (value.isDouble() || value.isInt() || value.isInt64()))
            fail (juce::String ("signals.json: missing number ") + name);
        return (double) value;
    }

    // Assembles the value from least to most significant byte, so the result does not depend on
    // the host's byte order. Casting each char through uint8_t first keeps a negative char from
    // sign-extending into the higher bits.
    std::uint32_t readU32 (const char* p)
    {
        return (std::uint32_t) (std::uint8_t) p[0] | ((std::uint32_t) (std::uint8_t) p[1] << 8)
               | ((std::uint32_t) (std::uint8_t) p[2] << 16) | ((std::uint32_t) (std::uint8_t) p[3] << 24);
    }

    std::uint16_t readU16 (const char* p) { return (std::uint16_t) ((std::uint8_t) p[0] | ((std::uint8_t) p[1] << 8)); }
}

std::vector<float> EvalSignal::render (double rate) const
{
    // The buffer covers both the stated length and the whole analysis window. E.g. length 1 s with
    // a window from 0.9 s lasting 0.2 s at 48000 Hz gives max(48000, 43200 + 9600) = 52800
    // samples.
    const auto n = std::max ((int) std::lround (length * rate), windowStartSample (rate) + windowSamples (rate));
    std::vector<float> x ((size_t) n);

    for (int i = 0; i < n; ++i)
    {
        const double t = (double) i / rate;
        double sum = 0.0;

        for (const auto& tone : tones)
            sum += tone.amplitude * std::sin (twoPi * tone.frequency * t + tone.phase);

        // The envelope is a linear ramp from 0 to 1 over fadeIn seconds times a ramp from 1 to 0
        // that ends at stop; with fadeOut 0 the signal is cut dead at stop. E.g. fadeOut 0.1 and
        // stop 1.0 give a factor of 0.5 at t = 0.95 and 0 from t = 1.0 on.
        double envelope = fadeIn > 0.0 ? std::clamp (t / fadeIn, 0.0, 1.0) : 1.0;
        envelope *= fadeOut > 0.0 ? std::clamp ((stop - t) / fadeOut, 0.0, 1.0) : (t < stop ? 1.0 : 0.0);
        x[(size_t) i] = (float) (sum * envelope);
    }

    return x;
}

// Start and length are rounded to whole samples separately, so their sum can differ by one sample
// from rounding the window's end time.
int EvalSignal::windowStartSample (double rate) const { return (int) std::lround (windowStart * rate); }

int EvalSignal::windowSamples (double rate) const { return (int) std::lround (windowLength * rate); }

const EvalSignal* EvalSignalSet::find (const juce::String& name) const
{
    for (const auto& signal : signals)
        if (signal.name == name)
            return &signal;
    return nullptr;
}

EvalSignalSet loadEvalSignals (const juce::File& file)
{
    const auto json = juce::JSON::parse (file.loadFileAsString());
    // getArray gives null when "signals" is absent or not an array, so an unreadable or unparsable
    // file ends at the check below as well.
    const auto* list = json.getProperty ("signals", {}).getArray();

    if (list == nullptr)
        fail ("cannot read signals from " + file.getFullPathName());

    EvalSignalSet set;
    set.circuitRate = number (json, "circuitRate");

    for (const auto& item : *list)
    {
        EvalSignal signal;
        signal.name = item.getProperty ("name", {}).toString();
        signal.kind = item.getProperty ("kind", {}).toString();
        signal.level = number (item, "level");
        signal.fadeIn = number (item, "fadeIn");
        signal.length = number (item, "length");
        signal.stop = number (item, "stop");
        signal.fadeOut = number (item, "fadeOut");
        // The offset is truncated toward zero to a sample index into the circuit recording.
        signal.circuitOffset = (int) number (item, "circuitOffset");

        const auto* window = item.getProperty ("window", {}).getArray();
        const auto* tones = item.getProperty ("tones", {}).getArray();
        // window must be exactly [start, length] in seconds. An empty tones array is accepted and
        // renders silence.
        if (window == nullptr || window->size() != 2 || tones == nullptr)
            fail ("signals.json: bad window or tones in " + signal.name);

        signal.windowStart = (double) (*window)[0];
        signal.windowLength = (double) (*window)[1];

        for (const auto& tone : *tones)
        {
            if (! tone.isArray() || tone.size() != 3)
                fail ("signals.json: bad tone in " + signal.name);
            // Each triple is read as frequency, amplitude and phase in radians, the order of
            // Tone's members and of the sine in render.
            signal.tones.push_back ({ (double) tone[0], (double) tone[1], (double) tone[2] });
        }

        set.signals.push_back (std::move (signal));
    }

    return set;
}

std::vector<float> readFloatWav (const juce::File& file, double& sampleRate)
{
    juce::MemoryBlock data;
    // Twelve bytes hold the RIFF header: "RIFF", a 32-bit size that is not used here, and "WAVE".
    if (! file.loadFileAsData (data) || data.getSize() < 12)
        fail ("cannot read " + file.getFullPathName());

    const auto* bytes = static_cast<const char*> (data.getData());
    const auto size = data.getSize();
    if (std::memcmp (bytes, "RIFF", 4) != 0 || std::memcmp (bytes + 8, "WAVE", 4) != 0)
        fail (file.getFullPathName() + " is not a WAV file");

    bool floatMono = false;

    // Chunks start at offset 12, each with a four-byte id and a 32-bit body size. A body of odd
    // size is followed by one pad byte, hence the chunkSize & 1 added when advancing.
    for (size_t pos = 12; pos + 8 <= size;)
    {
        const auto chunkSize = (size_t) readU32 (bytes + pos + 4);
        const auto* body = bytes + pos + 8;
        // A chunk that claims more bytes than remain ends the walk, which then fails below.
        if (chunkSize > size - pos - 8)
            break;

        if (std::memcmp (bytes + pos, "fmt ", 4) == 0 && chunkSize >= 16)
        {
            // In the fmt body the format tag sits at byte 0 (3 means IEEE float), the channel
            // count at 2, the sample rate at 4 and bits per sample at 14. The rate is stored even
            // when the format does not match, and a later fmt chunk overrides an earlier one.
            floatMono = readU16 (body) == 3 && readU16 (body + 2) == 1 && readU16 (body + 14) == 32;
            sampleRate = (double) readU32 (body + 4);
        }
        else if (std::memcmp (bytes + pos, "data", 4) == 0 && floatMono)
        {
            // A data chunk met before a matching fmt chunk is skipped; trailing bytes short of a
            // whole float are dropped.
            std::vector<float> samples (chunkSize / sizeof (float));
            std::memcpy (samples.data(), body, samples.size() * sizeof (float));
            return samples;
        }

        pos += 8 + chunkSize + (chunkSize & 1);
    }

    // fail never returns, so no return statement is needed after it.
    fail (file.getFullPathName() + " is not a mono 32-bit float WAV file");
}
