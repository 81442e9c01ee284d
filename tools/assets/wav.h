#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace zarnavo::assets {

// The samples of a 16-bit PCM WAV file, channels interleaved.
struct WavData {
    int sampleRate = 0;
    int channels = 0;
    int bitsPerSample = 0;
    std::vector<std::int16_t> samples;
};

// Converts samples in [-1, 1] to 16-bit PCM (rounded, anything beyond clamped to +-32767) and
// writes a mono RIFF/WAVE file through a temporary file renamed into place. zarnavo-synth calls it.
bool WriteWav(const std::filesystem::path& file, std::span<const float> samples, int sampleRate, std::string& error);

// Reads a 16-bit PCM WAV file (the tests check what the build wrote with it). Returns false with the
// reason for anything else: a damaged header, another format, data cut short.
bool ReadWav(const std::filesystem::path& file, WavData& wav, std::string& error);

}  // namespace zarnavo::assets
