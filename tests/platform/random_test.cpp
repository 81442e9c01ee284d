#include "platform/random.h"

#include <gtest/gtest.h>

#include <array>
#include <bitset>
#include <cstdint>
#include <vector>

using zarnavo::platform::PlatformRandom;
using zarnavo::platform::Xoshiro256;

namespace {

// Polynomials over GF(2) below degree 512, bit i the coefficient of x^i.
using Poly = std::bitset<512>;

int Degree(const Poly& p)
{
    for (int i = 511; i >= 0; --i) {
        if (p[static_cast<std::size_t>(i)]) return i;
    }
    return -1;
}

Poly Reduce(Poly p, const Poly& modulus)
{
    const int d = Degree(modulus);
    for (int i = Degree(p); i >= d; --i) {
        if (p[static_cast<std::size_t>(i)]) p ^= modulus << static_cast<std::size_t>(i - d);
    }
    return p;
}

Poly MultiplyMod(const Poly& a, const Poly& b, const Poly& modulus)
{
    Poly product;
    for (int i = 0; i <= Degree(a); ++i) {
        if (a[static_cast<std::size_t>(i)]) product ^= b << static_cast<std::size_t>(i);
    }
    return Reduce(product, modulus);
}

// The characteristic polynomial of xoshiro256's state step, found by Berlekamp-Massey from 600 steps
// of one state bit. The step is written here from the generator's definition, independently of the
// game's code.
Poly CharacteristicPolynomial()
{
    std::uint64_t s[4] = {0x0123456789abcdefull, 0xfedcba9876543210ull, 0x0f1e2d3c4b5a6978ull, 0x8796a5b4c3d2e1f0ull};
    std::vector<int> bits;
    for (int n = 0; n < 600; ++n) {
        bits.push_back(static_cast<int>(s[0] & 1));
        const std::uint64_t t = s[1] << 17;
        s[2] ^= s[0];
        s[3] ^= s[1];
        s[1] ^= s[2];
        s[0] ^= s[3];
        s[2] ^= t;
        s[3] = (s[3] << 45) | (s[3] >> 19);
    }
    // Berlekamp-Massey over GF(2): c is the connection polynomial 1 + c1 x + ... + cL x^L.
    Poly c;
    Poly b;
    c[0] = true;
    b[0] = true;
    int length = 0;
    int shift = 1;
    for (std::size_t n = 0; n < bits.size(); ++n) {
        int discrepancy = bits[n];
        for (int i = 1; i <= length; ++i) discrepancy ^= c[static_cast<std::size_t>(i)] ? bits[n - i] : 0;
        if (discrepancy == 0) {
            ++shift;
        } else if (2 * length <= static_cast<int>(n)) {
            const Poly before = c;
            c ^= b << static_cast<std::size_t>(shift);
            length = static_cast<int>(n) + 1 - length;
            b = before;
            shift = 1;
        } else {
            c ^= b << static_cast<std::size_t>(shift);
            ++shift;
        }
    }
    EXPECT_EQ(length, 256);
    // The characteristic polynomial is the connection polynomial reversed: x^L c(1/x).
    Poly p;
    for (int i = 0; i <= length; ++i) p[static_cast<std::size_t>(length - i)] = c[static_cast<std::size_t>(i)];
    return p;
}

// x^(2^k) modulo p, by k squarings.
Poly PowerOfTwoStep(int k, const Poly& p)
{
    Poly x;
    x[1] = true;
    for (int i = 0; i < k; ++i) x = MultiplyMod(x, x, p);
    return x;
}

// x^n modulo p, by squaring and multiplying.
Poly Power(std::uint64_t n, const Poly& p)
{
    Poly result;
    result[0] = true;
    Poly square;
    square[1] = true;
    for (; n > 0; n >>= 1) {
        if (n & 1) result = MultiplyMod(result, square, p);
        square = MultiplyMod(square, square, p);
    }
    return result;
}

std::array<std::uint64_t, 4> Words(const Poly& p)
{
    std::array<std::uint64_t, 4> words{};
    for (std::size_t i = 0; i < 256; ++i) {
        if (p[i]) words[i / 64] |= std::uint64_t{1} << (i % 64);
    }
    return words;
}

}  // namespace

// The jump polynomial is x^(2^128) modulo the step's characteristic polynomial, and Jump moves the
// generator exactly as many steps as its polynomial says: a polynomial for 1000 steps lands where
// 1000 calls of Next64 do.
TEST(PlatformRandom, JumpAheadMatchesStepping)
{
    const Poly p = CharacteristicPolynomial();
    EXPECT_EQ(Words(PowerOfTwoStep(128, p)), Xoshiro256::JUMP);

    for (const std::uint64_t steps : {1ull, 2ull, 1000ull, 65537ull}) {
        SCOPED_TRACE(steps);
        Xoshiro256 stepped(77);
        Xoshiro256 jumped(77);
        for (std::uint64_t i = 0; i < steps; ++i) stepped.Next64();
        jumped.Jump(Words(Power(steps, p)));
        for (int i = 0; i < 8; ++i) EXPECT_EQ(jumped.Next64(), stepped.Next64());
    }
}

// A jump drops the half of an output kept for Next32: the new stream starts on the high half of its
// first output, whatever the old stream had drawn.
TEST(PlatformRandom, AJumpStartsTheStreamOnAWholeOutput)
{
    Xoshiro256 even(5);
    Xoshiro256 odd(5);
    odd.Next32();
    odd.Next64();  // the same steps as `even` below, with a kept half left over
    even.Next64();
    even.Next64();
    even.Jump();
    odd.Jump();
    Xoshiro256 reference = even;
    const std::uint64_t whole = reference.Next64();
    EXPECT_EQ(odd.Next32(), static_cast<std::uint32_t>(whole >> 32));
    EXPECT_EQ(odd.Next32(), static_cast<std::uint32_t>(whole));
}
