#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace zarnavo::assets {

inline constexpr int SYNTH_SAMPLE_RATE = 44100;

// One synthesized sound: its file name without ".wav", whether the game plays it as a loop, and its
// mono samples in [-1, 1].
struct Sound {
    std::string name;
    bool loops = false;
    std::vector<float> samples;
};

// Every sound of the game, rendered from the recipes in synth.cpp: button, stop, win, lose, credit,
// reel_1 and reel_2. Always the same samples (the noise comes from a fixed seed).
std::vector<Sound> SynthesizeAll();

// What zarnavo-synth does: writes <dir>/<name>.wav for every sound. Returns false with the reason.
bool WriteAllSounds(const std::filesystem::path& dir, std::string& error);

}  // namespace zarnavo::assets
