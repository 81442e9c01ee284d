#pragma once

#include <cstdint>
#include <string>

// Exact non-negative fractions for the math tool's odds. The odds of one spin have denominators that
// are powers of 27000, so 128-bit integers hold every figure the tool reports without rounding.
namespace zarnavo::math {

__extension__ typedef unsigned __int128 Uint128;

// A fraction num/den in lowest terms (den > 0).
struct Fraction {
    Uint128 num = 0;
    Uint128 den = 1;

    friend bool operator==(const Fraction&, const Fraction&) = default;
};

Uint128 Gcd(Uint128 a, Uint128 b);

// num/den reduced to lowest terms; den must not be 0.
Fraction MakeFraction(Uint128 num, Uint128 den);

// a + b and a * b in lowest terms. The caller keeps the figures small enough: the sum's denominator
// is the least common multiple of the two, and every product must fit in 128 bits.
Fraction Add(const Fraction& a, const Fraction& b);
Fraction Multiply(const Fraction& a, const Fraction& b);

// The decimal digits of a 128-bit integer.
std::string ToDecimalString(Uint128 value);

// "num/den", or just "num" when den is 1.
std::string FractionText(const Fraction& f);

// The value rounded to `digits` places after the point, computed exactly by long division.
std::string DecimalText(const Fraction& f, int digits);

// The nearest long double, for ratios, scientific formatting and JSON numbers.
long double ToLongDouble(const Fraction& f);

}  // namespace zarnavo::math
