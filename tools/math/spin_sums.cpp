#include "math/spin_sums.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace zarnavo::math {

namespace {

using Complex = std::complex<double>;

// a x b written out: the library's product checks for infinities and NaNs on every call, which
// costs more than the product itself, and no value here is either.
Complex Times(const Complex& a, const Complex& b)
{
    return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
}

// The discrete Fourier transform of `a` in place (size a power of two), its inverse without the
// division by the size when `inverse` is set.
void Transform(std::vector<Complex>& a, bool inverse)
{
    const std::size_t n = a.size();
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; (j & bit) != 0; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    // The roots of unity of every stage side by side: those of a stage of length L at [L/2, L), so
    // that the inner loop reads them in order. The last stage's are computed, each earlier one takes
    // every other root of the stage after it.
    std::vector<Complex> roots(std::max<std::size_t>(n, 2));
    const double turn = (inverse ? 2 : -2) * std::numbers::pi / static_cast<double>(n);
    for (std::size_t k = 0; k < n / 2; ++k) roots[n / 2 + k] = std::polar(1.0, turn * static_cast<double>(k));
    for (std::size_t half = n / 4; half >= 1; half /= 2) {
        for (std::size_t k = 0; k < half; ++k) roots[half + k] = roots[2 * (half + k)];
    }
    for (std::size_t half = 1; half < n; half <<= 1) {
        const Complex* root = roots.data() + half;
        for (std::size_t start = 0; start < n; start += 2 * half) {
            Complex* low = a.data() + start;
            Complex* high = low + half;
            for (std::size_t k = 0; k < half; ++k) {
                const Complex t = Times(root[k], high[k]);
                high[k] = low[k] - t;
                low[k] += t;
            }
        }
    }
}

Complex Power(Complex z, std::uint64_t n)
{
    Complex result = 1;
    while (n != 0) {
        if ((n & 1) != 0) result = Times(result, z);
        z = Times(z, z);
        n >>= 1;
    }
    return result;
}

}  // namespace

SumDistribution SumOfSpins(const WinDistribution& spin, std::uint64_t spins)
{
    long double mean = 0;
    long double square = 0;
    for (const auto& [win, p] : spin) {
        mean += win * p;
        square += static_cast<long double>(win) * win * p;
    }
    const long double n = static_cast<long double>(spins);
    const long double spread = 10 * std::sqrt(std::max<long double>(0, square - mean * mean) * n);
    const int top = spin.empty() ? 0 : spin.back().first;
    SumDistribution sum;
    sum.lo = std::max(0LL, static_cast<long long>(std::floor(n * mean - spread)));
    const auto hi = static_cast<long long>(std::ceil(n * mean + spread)) + 2LL * top;
    std::size_t size = 1;
    while (size < static_cast<std::size_t>(hi - sum.lo + 1)) size <<= 1;

    std::vector<Complex> a(size);
    for (const auto& [win, p] : spin) a[static_cast<std::size_t>(win) % size] += static_cast<double>(p);
    Transform(a, false);
    for (Complex& z : a) z = Power(z, spins);
    Transform(a, true);
    sum.probability.resize(size);
    const auto mask = static_cast<long long>(size - 1);
    for (std::size_t i = 0; i < size; ++i) {
        const auto residue = static_cast<std::size_t>((sum.lo + static_cast<long long>(i)) & mask);
        sum.probability[i] = std::max(0.0, a[residue].real() / static_cast<double>(size));
    }
    return sum;
}

std::vector<long double> ReturnQuantiles(const WinDistribution& spin, int cost, std::uint64_t spins,
                                         std::span<const double> qs)
{
    const SumDistribution sum = SumOfSpins(spin, spins);
    std::vector<long double> quantiles;
    const long double stake = static_cast<long double>(cost) * static_cast<long double>(spins);
    for (const double q : qs) {
        long double cumulative = 0;
        std::size_t i = 0;
        for (; i + 1 < sum.probability.size(); ++i) {
            cumulative += sum.probability[i];
            if (cumulative >= q) break;
        }
        quantiles.push_back(static_cast<long double>(sum.lo + static_cast<long long>(i)) / stake);
    }
    return quantiles;
}

}  // namespace zarnavo::math
