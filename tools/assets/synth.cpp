#include "assets/synth.h"

#include "assets/wav.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace zarnavo::assets {

namespace {

constexpr double RATE = SYNTH_SAMPLE_RATE;
constexpr double TAU = 2.0 * std::numbers::pi;

using Buffer = std::vector<double>;

std::size_t Samples(double seconds)
{
    return static_cast<std::size_t>(std::lround(seconds * RATE));
}

// A small noise source with a fixed seed (xorshift64*), so that every build writes the same files.
class Noise {
public:
    explicit Noise(std::uint64_t seed) : _state(seed | 1u) {}

    // Uniform in [-1, 1).
    double Next()
    {
        _state ^= _state >> 12;
        _state ^= _state << 25;
        _state ^= _state >> 27;
        const std::uint64_t mixed = _state * 2685821657736338717ull;
        return static_cast<double>(mixed >> 11) * 0x1.0p-52 - 1.0;
    }

    double Between(double low, double high) { return low + (high - low) * (Next() + 1.0) * 0.5; }

private:
    std::uint64_t _state;
};

// A two-pole band-pass filter with 0 dB gain at its centre frequency.
class BandPass {
public:
    BandPass(double centre, double q)
    {
        const double w = TAU * centre / RATE;
        const double alpha = std::sin(w) / (2.0 * q);
        const double a0 = 1.0 + alpha;
        _b0 = alpha / a0;
        _a1 = -2.0 * std::cos(w) / a0;
        _a2 = (1.0 - alpha) / a0;
    }

    double Process(double x)
    {
        const double y = _b0 * (x - _x2) - _a1 * _y1 - _a2 * _y2;
        _x2 = _x1;
        _x1 = x;
        _y2 = _y1;
        _y1 = y;
        return y;
    }

private:
    double _b0 = 0, _a1 = 0, _a2 = 0;
    double _x1 = 0, _x2 = 0, _y1 = 0, _y2 = 0;
};

// A one-pole low-pass filter.
class LowPass {
public:
    explicit LowPass(double cutoff) : _k(1.0 - std::exp(-TAU * cutoff / RATE)) {}
    double Process(double x) { return _y += _k * (x - _y); }

private:
    double _k;
    double _y = 0;
};

// Adds `value` at `index`: wrapped around the end for loops, dropped past the end otherwise.
void Mix(Buffer& out, std::size_t index, double value, bool wrap)
{
    if (index < out.size()) {
        out[index] += value;
    } else if (wrap) {
        out[index % out.size()] += value;
    }
}

// The envelope of a struck sound: a linear rise over `attack`, an exponential fall with time constant
// `decay`, and a short cosine release into silence at `length`.
double Strike(double t, double attack, double decay, double length)
{
    if (t >= length) return 0.0;
    const double rise = attack > 0.0 ? std::min(t / attack, 1.0) : 1.0;
    const double releaseTime = std::min(0.03, length * 0.25);
    const double left = length - t;
    const double release = left < releaseTime ? 0.5 - 0.5 * std::cos(std::numbers::pi * left / releaseTime) : 1.0;
    return rise * std::exp(-t / decay) * release;
}

// A sine partial from `start`, its frequency gliding exponentially from `from` to `to` with time
// constant `glide` (no glide when they are equal).
struct Partial {
    double start = 0;
    double from = 440;
    double to = 440;
    double glide = 1;
    double amplitude = 1;
    double attack = 0.001;
    double decay = 0.1;
    double length = 0.2;
};

void AddPartial(Buffer& out, const Partial& p, bool wrap = false)
{
    const std::size_t first = Samples(p.start);
    const std::size_t count = Samples(p.length);
    double phase = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / RATE;
        const double frequency = p.to + (p.from - p.to) * std::exp(-t / p.glide);
        Mix(out, first + i, p.amplitude * Strike(t, p.attack, p.decay, p.length) * std::sin(phase), wrap);
        phase += TAU * frequency / RATE;
    }
}

// A burst of band-passed noise: the scrape, tick or thud of a mechanical part.
struct Burst {
    double start = 0;
    double centre = 2000;
    double q = 1;
    double amplitude = 1;
    double attack = 0.0002;
    double decay = 0.002;
    double length = 0.02;
};

void AddBurst(Buffer& out, const Burst& b, Noise& noise, bool wrap = false)
{
    BandPass filter(b.centre, b.q);
    const std::size_t first = Samples(b.start);
    const std::size_t count = Samples(b.length);
    for (std::size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / RATE;
        Mix(out, first + i, b.amplitude * Strike(t, b.attack, b.decay, b.length) * filter.Process(noise.Next()), wrap);
    }
}

// A bell-like note: the fundamental, a slightly detuned copy for shimmer and two quicker overtones.
void AddBell(Buffer& out, double start, double frequency, double amplitude, double decay, double length)
{
    AddPartial(out, {start, frequency, frequency, 1, amplitude, 0.003, decay, length});
    AddPartial(out, {start, frequency * 1.003, frequency * 1.003, 1, amplitude * 0.3, 0.003, decay, length});
    AddPartial(out, {start, frequency * 2, frequency * 2, 1, amplitude * 0.3, 0.002, decay * 0.6, length});
    AddPartial(out, {start, frequency * 3, frequency * 3, 1, amplitude * 0.12, 0.002, decay * 0.4, length});
}

// A soft, rounded note: odd harmonics falling off fast, like a filtered triangle wave.
void AddSoftNote(Buffer& out, double start, double from, double to, double glide, double amplitude, double length)
{
    for (const auto& [harmonic, weight] : {std::pair{1.0, 1.0}, std::pair{3.0, 0.11}, std::pair{5.0, 0.04}}) {
        AddPartial(out, {start, from * harmonic, to * harmonic, glide, amplitude * weight, 0.012, 0.4, length});
    }
}

// Scales the sound so that its loudest sample is `peak`.
void Normalize(Buffer& out, double peak)
{
    double loudest = 0.0;
    for (const double x : out) loudest = std::max(loudest, std::abs(x));
    if (loudest <= 0.0) return;
    for (double& x : out) x *= peak / loudest;
}

// Fades the last `seconds` of a one-shot sound out to silence, so that it never ends in a click.
void FadeOut(Buffer& out, double seconds)
{
    const std::size_t count = std::min(Samples(seconds), out.size());
    for (std::size_t i = 0; i < count; ++i) {
        const double left = static_cast<double>(i) / static_cast<double>(count);
        out[out.size() - 1 - i] *= 0.5 - 0.5 * std::cos(std::numbers::pi * left);
    }
}

// A button press: a bright tick over a short, high blip.
Buffer Button()
{
    Buffer out(Samples(0.07));
    Noise noise(0xB0770Eu);
    AddBurst(out, {0, 3200, 1.2, 0.6, 0.0002, 0.0015, 0.006}, noise);
    AddPartial(out, {0, 1850, 1850, 1, 1.0, 0.0005, 0.012, 0.07});
    AddPartial(out, {0, 2780, 2780, 1, 0.35, 0.0005, 0.008, 0.07});
    AddPartial(out, {0, 620, 620, 1, 0.3, 0.001, 0.02, 0.07});
    FadeOut(out, 0.01);
    Normalize(out, 0.55);
    return out;
}

// A reel locking into place: a dull thump falling in pitch, the knock of the stop and a metal tick,
// then a smaller rebound of the latch.
Buffer Stop()
{
    Buffer out(Samples(0.28));
    Noise noise(0x5709u);
    AddPartial(out, {0, 170, 58, 0.03, 1.0, 0.001, 0.06, 0.28});
    AddBurst(out, {0, 900, 0.7, 0.9, 0.0003, 0.01, 0.05}, noise);
    AddPartial(out, {0, 2350, 2350, 1, 0.25, 0.0003, 0.005, 0.04});
    AddPartial(out, {0, 3520, 3520, 1, 0.15, 0.0003, 0.004, 0.04});
    AddPartial(out, {0.045, 140, 60, 0.02, 0.35, 0.001, 0.03, 0.12});
    AddBurst(out, {0.045, 1400, 1.0, 0.4, 0.0003, 0.006, 0.03}, noise);
    FadeOut(out, 0.03);
    Normalize(out, 0.85);
    return out;
}

// A win: a rising C major arpeggio of bells, a bright chord and a few sparkles.
Buffer Win()
{
    Buffer out(Samples(1.15));
    Noise noise(0x3113u);
    const double notes[] = {523.25, 659.26, 783.99, 1046.50};
    for (std::size_t i = 0; i < std::size(notes); ++i) {
        AddBell(out, 0.09 * static_cast<double>(i), notes[i], 0.5, 0.18, 0.45);
    }
    AddBell(out, 0.40, 523.25, 0.3, 0.35, 0.75);
    for (const double frequency : {1046.50, 1318.51, 1567.98}) AddBell(out, 0.40, frequency, 0.35, 0.35, 0.75);
    for (int i = 0; i < 8; ++i) {
        const double frequency = noise.Between(2600, 4200);
        AddPartial(out, {noise.Between(0.42, 0.9), frequency, frequency, 1, 0.08, 0.001, 0.03, 0.1});
    }
    FadeOut(out, 0.12);
    Normalize(out, 0.8);
    return out;
}

// A loss: two soft notes going down, the second sagging further.
Buffer Lose()
{
    Buffer out(Samples(0.6));
    AddSoftNote(out, 0, 392.00, 392.00, 1, 1.0, 0.2);
    AddSoftNote(out, 0.2, 311.13, 277.18, 0.25, 1.0, 0.4);
    FadeOut(out, 0.05);
    Normalize(out, 0.6);
    return out;
}

// One coin counted: a very short, soft high ping, played every 30 ms while the credits count up.
Buffer Credit()
{
    Buffer out(Samples(0.025));
    Noise noise(0xC0141u);
    AddPartial(out, {0, 4186, 4186, 1, 1.0, 0.0004, 0.005, 0.025});
    AddPartial(out, {0, 6272, 6272, 1, 0.4, 0.0004, 0.0035, 0.025});
    AddBurst(out, {0, 7000, 1.5, 0.2, 0.0002, 0.001, 0.004}, noise);
    FadeOut(out, 0.004);
    Normalize(out, 0.35);
    return out;
}

// How a spinning reel sounds: ratchet clicks at a steady rate over a whirr of low noise (two low-pass
// stages, so that it rumbles rather than hisses) and a hum.
struct ReelRecipe {
    std::uint64_t seed = 1;
    double seconds = 1.2;
    int clicks = 20;     // per loop, evenly spaced
    double tick = 1500;  // pitch of the ratchet tick
    int humCycles = 90;  // hum periods per loop, so that it joins at the seam
    double whirr = 400;  // low-pass cutoff of the whirr noise
    int swells = 3;      // slow loudness swells of the whirr per loop
};

// A seamless loop: every periodic part has a whole number of periods in the loop, the clicks that
// run past the end continue at the start, and the whirr noise is filtered around the loop (a first
// pass warms the filter up with the end so that the second pass starts where the loop ends).
Buffer Reel(const ReelRecipe& recipe)
{
    const std::size_t length = Samples(recipe.seconds);
    Buffer out(length);
    Noise noise(recipe.seed);

    Buffer white(length);
    for (double& x : white) x = noise.Next();
    LowPass first(recipe.whirr);
    LowPass second(recipe.whirr);
    for (const double x : white) second.Process(first.Process(x));
    for (std::size_t i = 0; i < length; ++i) {
        const double t = static_cast<double>(i) / static_cast<double>(length);
        const double swell = 0.85 + 0.15 * std::sin(TAU * recipe.swells * t);
        out[i] += 2.0 * swell * second.Process(first.Process(white[i]));
        out[i] += 0.1 * std::sin(TAU * recipe.humCycles * t) + 0.05 * std::sin(TAU * 2 * recipe.humCycles * t);
    }

    const double period = recipe.seconds / recipe.clicks;
    for (int c = 0; c < recipe.clicks; ++c) {
        const double start = period * (c + 0.5);
        const double strength = noise.Between(0.8, 1.0);
        AddBurst(out, {start, recipe.tick * 1.6, 1.5, strength, 0.0002, 0.002, 0.02}, noise, true);
        AddPartial(out, {start, recipe.tick, recipe.tick, 1, 0.5 * strength, 0.0003, 0.004, 0.03}, true);
    }
    Normalize(out, 0.5);
    return out;
}

Sound Make(std::string name, bool loops, const Buffer& samples)
{
    Sound sound{std::move(name), loops, {}};
    sound.samples.reserve(samples.size());
    for (const double x : samples) sound.samples.push_back(static_cast<float>(x));
    return sound;
}

}  // namespace

std::vector<Sound> SynthesizeAll()
{
    std::vector<Sound> sounds;
    sounds.push_back(Make("button", false, Button()));
    sounds.push_back(Make("stop", false, Stop()));
    sounds.push_back(Make("win", false, Win()));
    sounds.push_back(Make("lose", false, Lose()));
    sounds.push_back(Make("credit", false, Credit()));
    sounds.push_back(Make("reel_1", true, Reel({0x2EE11u, 1.2, 20, 1500, 90, 400, 3})));
    sounds.push_back(Make("reel_2", true, Reel({0x2EE12u, 1.5, 30, 1900, 165, 700, 2})));
    return sounds;
}

bool WriteAllSounds(const std::filesystem::path& dir, std::string& error)
{
    std::error_code made;
    std::filesystem::create_directories(dir, made);
    if (made) {
        error = dir.string() + ": " + made.message();
        return false;
    }
    for (const Sound& sound : SynthesizeAll()) {
        if (!WriteWav(dir / (sound.name + ".wav"), sound.samples, SYNTH_SAMPLE_RATE, error)) return false;
    }
    return true;
}

}  // namespace zarnavo::assets
