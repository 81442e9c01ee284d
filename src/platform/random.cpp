#include "platform/random.h"

#include <random>

namespace zarnavo::platform {

namespace {

std::uint64_t SplitMix(std::uint64_t& state)
{
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

}  // namespace

PlatformRandom::PlatformRandom()
{
    std::random_device device;
    Seed((static_cast<std::uint64_t>(device()) << 32) ^ device());
}

void PlatformRandom::Seed(std::uint64_t seed)
{
    for (auto& word : _s) word = SplitMix(seed);
    _hasLow = false;
}

}  // namespace zarnavo::platform
