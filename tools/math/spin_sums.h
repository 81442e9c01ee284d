#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

// The return after many spins at a fixed luck chance, from the exact distribution of one spin's
// total win: the distribution of the sum of n independent spins, by the discrete Fourier transform.
namespace zarnavo::math {

// The one-spin totals and their probabilities, ascending, as SpinWinDistribution gives them.
using WinDistribution = std::vector<std::pair<int, long double>>;

// The distribution of the sum of `spins` independent spins on the totals lo, lo + 1, ...: entry i is
// the probability that the sum is lo + i. The sum is worked out modulo a power of two that spans
// ten standard deviations either side of its mean and twice the largest total beyond; a sum
// outside that window would need several of the rarest totals at once, and is left out.
struct SumDistribution {
    long long lo = 0;
    std::vector<double> probability;
};

SumDistribution SumOfSpins(const WinDistribution& spin, std::uint64_t spins);

// The q-quantiles of the return of `spins` spins of cost `cost` each: for each q the least sum s with
// P(sum <= s) >= q, over spins * cost.
std::vector<long double> ReturnQuantiles(const WinDistribution& spin, int cost, std::uint64_t spins,
                                         std::span<const double> qs);

}  // namespace zarnavo::math
