#pragma once

#include <array>
#include <cstdint>

namespace zarnavo::platform {

// The platform's random generator as the game sees it: uniform integers, no seed of the game's own.
class Random {
public:
    virtual ~Random() = default;

    // A uniform integer in [a, b); a < b.
    virtual int Range(int a, int b) = 0;
};

// xoshiro256** with an unbiased bounded draw, as a plain value without virtual calls: a loop that
// holds one in a local keeps its state in registers. PlatformRandom is this generator for the game.
class Xoshiro256 {
public:
    Xoshiro256() = default;
    explicit Xoshiro256(std::uint64_t seed) { Seed(seed); }

    void Seed(std::uint64_t seed);

    // A generator in the given state (not all zero) without a kept half, for tests that need chosen
    // outputs: the next output of Next64 depends on state[1] alone.
    static Xoshiro256 FromState(const std::array<std::uint64_t, 4>& state)
    {
        Xoshiro256 made;
        for (std::size_t i = 0; i < 4; ++i) made._s[i] = state[i];
        return made;
    }

    // A uniform integer in [a, b); a < b.
    int Range(int a, int b)
    {
        return Range(a, b, [this] { return Next32(); });
    }

    // A uniform integer in [0, n) for n > 0: Lemire's multiply-shift with rejection of the biased tail.
    std::uint32_t Below(std::uint32_t n)
    {
        return Below(n, [this] { return Next32(); });
    }

    // Range and Below on any source of 32-bit values, `next()` giving the next one: the one definition
    // of both draws, for a source that stands in for Next32.
    template <class Next>
    static int Range(int a, int b, Next&& next)
    {
        const auto span = static_cast<std::uint32_t>(static_cast<std::int64_t>(b) - a);
        return a + static_cast<int>(Below(span, next));
    }

    template <class Next>
    static std::uint32_t Below(std::uint32_t n, Next&& next)
    {
        std::uint64_t product = static_cast<std::uint64_t>(next()) * n;
        auto low = static_cast<std::uint32_t>(product);
        if (low < n) {
            const std::uint32_t threshold = (0u - n) % n;
            while (low < threshold) {
                product = static_cast<std::uint64_t>(next()) * n;
                low = static_cast<std::uint32_t>(product);
            }
        }
        return static_cast<std::uint32_t>(product >> 32);
    }

    // 32 random bits: each 64-bit output of the generator serves two calls, high half first.
    std::uint32_t Next32()
    {
        if (_hasLow) {
            _hasLow = false;
            return _low;
        }
        const std::uint64_t bits = Next64();
        _low = static_cast<std::uint32_t>(bits);
        _hasLow = true;
        return static_cast<std::uint32_t>(bits >> 32);
    }

    // The next two results of Next32, in order, with one step of the generator and no branch. A kept
    // half stays kept; without one, the low half stored is never read.
    void Next32Pair(std::uint32_t& first, std::uint32_t& second)
    {
        const std::uint64_t bits = Next64();
        const auto high = static_cast<std::uint32_t>(bits >> 32);
        const auto low = static_cast<std::uint32_t>(bits);
        first = _hasLow ? _low : high;
        second = _hasLow ? high : low;
        _low = low;
    }

    std::uint64_t Next64()
    {
        const std::uint64_t result = Rotl(_s[1] * 5, 7) * 9;
        const std::uint64_t t = _s[1] << 17;
        _s[2] ^= _s[0];
        _s[3] ^= _s[1];
        _s[1] ^= _s[2];
        _s[0] ^= _s[3];
        _s[2] ^= t;
        _s[3] = Rotl(_s[3], 45);
        return result;
    }

    // The jump polynomial of 2^128 steps: x^(2^128) modulo the generator's characteristic polynomial,
    // bit i of word i / 64 holding the coefficient of x^i.
    static constexpr std::array<std::uint64_t, 4> JUMP = {0x180ec6d33cfd0aba, 0xd5a61266f0c9392c, 0xa9582618e03fc9aa,
                                                          0x39abdc4529b1661c};

    // Moves the generator 2^128 steps of Next64 ahead: from one seed, Jump gives 2^128 streams that never
    // overlap within any run. A half of a 64-bit output kept for Next32 is dropped, so the new stream
    // starts on a whole output.
    void Jump() { Jump(JUMP); }

    // Moves the generator n steps ahead for the jump polynomial of n (x^n modulo the characteristic
    // polynomial, coded as JUMP is), and drops a kept half.
    void Jump(const std::array<std::uint64_t, 4>& polynomial);

private:
    static std::uint64_t Rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

    std::uint64_t _s[4]{};
    std::uint32_t _low = 0;
    bool _hasLow = false;
};

// The game's generator: Xoshiro256, seeded by the platform at start-up (from the operating system),
// or fixed by tests, play scripts and tools through Seed.
class PlatformRandom final : public Random {
public:
    PlatformRandom();  // seeded from the operating system
    explicit PlatformRandom(std::uint64_t seed) : _stream(seed) {}

    void Seed(std::uint64_t seed) { _stream.Seed(seed); }

    int Range(int a, int b) override { return _stream.Range(a, b); }

private:
    Xoshiro256 _stream;
};

}  // namespace zarnavo::platform
