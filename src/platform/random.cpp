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

void Xoshiro256::Seed(std::uint64_t seed)
{
    for (auto& word : _s) word = SplitMix(seed);
    _hasLow = false;
}

void Xoshiro256::Jump(const std::array<std::uint64_t, 4>& polynomial)
{
    // The state after n steps is p(T) applied to the state, T being one step and p the polynomial:
    // add up T^i s for every coefficient i that is set.
    std::uint64_t sum[4]{};
    for (const std::uint64_t word : polynomial) {
        for (int bit = 0; bit < 64; ++bit) {
            if ((word >> bit) & 1) {
                for (int i = 0; i < 4; ++i) sum[i] ^= _s[i];
            }
            Next64();
        }
    }
    for (int i = 0; i < 4; ++i) _s[i] = sum[i];
    _hasLow = false;
}

}  // namespace zarnavo::platform
