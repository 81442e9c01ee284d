/*
 * Does exact arithmetic on 128-bit fractions and turns the results into text. Add and Multiply
 * hand nonzero results to MakeFraction, which divides out the Gcd, so equal values end up with
 * equal fields and the defaulted == can compare them. The text functions build on ToDecimalString.
 */
#include "math/fraction.h"

#include <algorithm>

namespace zarnavo::math {

Uint128 Gcd(Uint128 a, Uint128 b)
{
    while (b != 0) {
        const Uint128 r = a % b;
        a = b;
        b = r;
    }
    return a;
}

Fraction MakeFraction(Uint128 num, Uint128 den)
{
    // Zero has the single form 0/1, whatever den was.
    if (num == 0) return {0, 1};
    const Uint128 g = Gcd(num, den);
    return {num / g, den / g};
}

Fraction Add(const Fraction& a, const Fraction& b)
{
    const Uint128 g = Gcd(a.den, b.den);
    // Divides before multiplying to keep the figure small: 1/6 + 1/4 has g = 2, den = 12 and the
    // sum 5/12.
    const Uint128 den = a.den / g * b.den;
    return MakeFraction(a.num * (den / a.den) + b.num * (den / b.den), den);
}

Fraction Multiply(const Fraction& a, const Fraction& b)
{
    if (a.num == 0 || b.num == 0) return {0, 1};
    // Cancelling crosswise first keeps the products small: 2/3 * 3/4 becomes 1/1 * 1/2.
    const Uint128 g1 = Gcd(a.num, b.den);
    const Uint128 g2 = Gcd(b.num, a.den);
    return MakeFraction((a.num / g1) * (b.num / g2), (a.den / g2) * (b.den / g1));
}

std::string ToDecimalString(Uint128 value)
{
    if (value == 0) return "0";
    std::string digits;
    while (value != 0) {
        digits.push_back(static_cast<char>('0' + static_cast<int>(value % 10)));
        value /= 10;
    }
    std::reverse(digits.begin(), digits.end());
    return digits;
}

std::string FractionText(const Fraction& f)
{
    if (f.den == 1) return ToDecimalString(f.num);
    return ToDecimalString(f.num) + "/" + ToDecimalString(f.den);
}

std::string DecimalText(const Fraction& f, int digits)
{
    // Rounds half up: the digits are those of floor(value * 10^digits + 1/2).
    Uint128 whole = f.num / f.den;
    Uint128 rest = f.num % f.den;
    std::string fractional;
    for (int i = 0; i < digits; ++i) {
        rest *= 10;
        fractional.push_back(static_cast<char>('0' + static_cast<int>(rest / f.den)));
        rest %= f.den;
    }
    // A carry runs left through the nines: 199/200 to 2 places goes from 0.99 to 1.00.
    if (rest * 2 >= f.den) {
        int i = digits - 1;
        while (i >= 0 && fractional[static_cast<std::size_t>(i)] == '9')
            fractional[static_cast<std::size_t>(i--)] = '0';
        if (i >= 0) {
            ++fractional[static_cast<std::size_t>(i)];
        } else {
            ++whole;
        }
    }
    std::string text = ToDecimalString(whole);
    if (digits > 0) text += "." + fractional;
    return text;
}

long double ToLongDouble(const Fraction& f)
{
    return static_cast<long double>(f.num) / static_cast<long double>(f.den);
}

}  // namespace zarnavo::math
