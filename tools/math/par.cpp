/*
 * Computes the figures of the slot machine's PAR sheet in two ways: from the probabilities of the
 * paylines, and by simulating players and spins. ComputeParSheet drives both: it fills the spin
 * figures per chance and bet, derives the credit bands from them, then plays simulated players for
 * each bet and condenses them with Mix and Sessions. Parallel work goes through RunParallel, where
 * each job writes to a slot of its own. Random streams are laid out in order before the threads
 * start, so the results depend on the seed and not on the number of threads.
 */
#include "math/par.h"

#include "engine/slot_rules.h"
#include "engine/spin_outcome.h"
#include "math/simulate.h"
#include "math/spin_kernel.h"
#include "math/spin_sums.h"
#include "platform/random.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <map>
#include <thread>

namespace zarnavo::math {

namespace {

using engine::MACHINE;

long double Probability(const LineDistribution& lines, int index)
{
    return static_cast<long double>(lines.weight[static_cast<std::size_t>(index)]) /
           static_cast<long double>(lines.denominator);
}

// Runs job(i) for i in [0, count) on `threads` threads; each i is one independent piece of work.
void RunParallel(int count, int threads, const std::function<void(int)>& job)
{
    // The shared counter hands out the indexes, so a thread that finishes early takes the next job
    // and no index runs twice. The order of the jobs is not fixed, so a job must not rely on
    // another one's result.
    std::atomic<int> next{0};
    const auto work = [&] {
        for (int i = next++; i < count; i = next++) job(i);
    };
    // The calling thread is one of the workers, hence the loop from 1. With count 0 there is still
    // one worker, which finds nothing to do.
    const int workers = std::max(1, std::min(ThreadCount(threads), count));
    std::vector<std::thread> pool;
    for (int t = 1; t < workers; ++t) pool.emplace_back(work);
    work();
    for (auto& thread : pool) thread.join();
}

// The 95 % interval of a ratio of sums over independent players, by the delta method.
Estimate RatioEstimate(const std::vector<long double>& parts, const std::vector<long double>& wholes)
{
    // The ratio is taken of the sums, not averaged over players, so a player with more spins
    // weighs more. The spread comes from each player's residual, part - ratio * whole. Parts {1,
    // 3} over wholes {2, 2} give the value 1, residuals -1 and 1, and a standard error of sqrt(2 /
    // 1 / 2) / 2 = 0.5.
    long double partSum = 0;
    long double wholeSum = 0;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        partSum += parts[i];
        wholeSum += wholes[i];
    }
    Estimate e;
    // Without a positive whole or a second player there is no ratio or no spread to measure, and
    // the default Estimate is returned.
    if (wholeSum <= 0 || parts.size() < 2) return e;
    const long double n = static_cast<long double>(parts.size());
    e.value = partSum / wholeSum;
    long double spread = 0;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const long double d = parts[i] - e.value * wholes[i];
        spread += d * d;
    }
    const long double mean = wholeSum / n;
    const long double se = std::sqrt(spread / (n - 1) / n) / mean;
    e.low = e.value - Z95 * se;
    e.high = e.value + Z95 * se;
    return e;
}

// One simulated player from a first start: 1000 credits, no spin played, no streak.
struct PlayerResult {
    std::uint64_t spins = 0;
    std::uint64_t luckySpins = 0;
    std::uint64_t charged = 0;
    std::uint64_t won = 0;
    std::uint64_t free = 0;        // bonus credits collected
    std::uint64_t videos = 0;      // rewarded videos watched to the end
    double seconds = 0;            // time played, waits for a bonus and videos included
    long long brokeAt = -1;        // the spins played when the credits first could not pay a spin
    std::int64_t hourCredit = -1;  // the credits after an hour's spins, or when broke before
};

// The bonus clocks of a first start: the hourly bonus 10 minutes after it, the daily one an hour
// after, the rewarded video at once.
constexpr double FIRST_HOURLY = 10 * 60;
constexpr double FIRST_DAILY = 60 * 60;
constexpr double HOUR = 60 * 60;
constexpr double DAY = 24 * HOUR;
constexpr double VIDEO_WAIT = 60;

// Plays one player until the horizon or, for one who never collects, until the credits cannot pay
// a spin. Both generators are taken by value, so the caller's streams stay where they were. The
// attribute asks the compiler to inline the calls made in this hot loop.
[[gnu::flatten]] PlayerResult PlayPlayer(int bet, PlayerKind kind, const ParOptions& o, platform::Xoshiro256 rng,
                                         platform::Xoshiro256 fill)
{
    PlayerResult r;
    LuckState luck;
    luck._credit = engine::CREDITS;
    luck._bet = bet;
    const std::int64_t cost = std::int64_t{MACHINE} * bet;
    const auto hourSpins = static_cast<std::uint64_t>(SpinsPerHour(o));
    const bool collects = kind != PlayerKind::NEVER_COLLECTS;
    const bool videos = kind == PlayerKind::EVERY_BONUS;
    // A time beyond any that play can reach: with videoAt set to it, neither the test for a ready
    // video nor the search for the next bonus picks the video.
    constexpr double NEVER = 1e300;
    double now = 0;
    double hourlyAt = FIRST_HOURLY;
    double dailyAt = FIRST_DAILY;
    double videoAt = videos ? 0 : NEVER;
    // Bonus credits are counted apart from the wins, so that they do not enter the return to
    // player.
    const auto give = [&](std::int64_t credits) {
        luck._credit += credits;
        r.free += static_cast<std::uint64_t>(credits);
    };
    SpinOutcome out;
    while (r.spins < static_cast<std::uint64_t>(o.horizon)) {
        if (collects) {
            // Every bonus is taken the moment it is ready; without credits the player waits for one.
            for (;;) {
                if (now >= hourlyAt) {
                    give(engine::HOURLY_REWARD);
                    hourlyAt = now + HOUR;
                }
                if (now >= dailyAt) {
                    give(engine::DAILY_REWARD);
                    dailyAt = now + DAY;
                }
                if (now >= videoAt) {
                    // A try that no network fills ("Not Ready") is tried again a minute later; a video
                    // shown to the end pays, and the next is ready a minute after the reward.
                    if (static_cast<int>(fill.Below(100)) < o.videoFill) {
                        now += o.videoSeconds;
                        give(engine::AD_REWARD);
                        ++r.videos;
                    }
                    videoAt = now + VIDEO_WAIT;
                }
                // Tested after the bonuses, so a bonus that is ready can rescue the player before
                // the spin is refused.
                if (engine::CanAffordSpin(luck._credit, bet)) break;
                // Only the first time counts: a collecting player goes on after the wait and may
                // run short again.
                if (r.brokeAt < 0) r.brokeAt = static_cast<long long>(r.spins);
                // Jumps to the next bonus and loops to collect it. The max keeps time from running
                // backwards, since watching a video can carry now past a bonus that became ready
                // meanwhile.
                now = std::max(now, std::min({hourlyAt, dailyAt, videoAt}));
            }
        } else if (!engine::CanAffordSpin(luck._credit, bet)) {
            r.brokeAt = static_cast<long long>(r.spins);
            break;
        }
        // The stake is taken and the count of earlier spins set before DecideSpin, which therefore
        // gets the state with this spin paid but not yet counted. The win is added only
        // afterwards.
        luck._credit -= cost;
        luck._spinCount = static_cast<int>(r.spins);
        DecideSpin(luck, rng, out);
        luck._credit += out.win;
        ++r.spins;
        r.luckySpins += out.chance == engine::LUCKY_CHANCE ? 1 : 0;
        r.charged += static_cast<std::uint64_t>(cost);
        r.won += static_cast<std::uint64_t>(out.win);
        now += o.secondsPerSpin;
        if (r.spins == hourSpins) r.hourCredit = luck._credit;
    }
    // A player who broke before the hour's spins keeps the leftover credits as the hour's figure.
    // One still solvent when a shorter horizon ends keeps -1, which Sessions reads as no figure.
    if (r.hourCredit < 0 && r.brokeAt >= 0) r.hourCredit = luck._credit;
    r.seconds = now;
    return r;
}

// Every player of one bet and kind, player p on the stream of `seed` jumped p times (and the tries
// at a video on a stream of their own, so that they leave the game's draws alone).
std::vector<PlayerResult> PlayPlayers(int bet, PlayerKind kind, const ParOptions& o, std::uint64_t seed)
{
    std::vector<platform::Xoshiro256> streams;
    std::vector<platform::Xoshiro256> fills;
    // Each Jump moves a generator far ahead, so the players' draws do not overlap. Copying the
    // streams here, in player order, ties player p to the same draws whichever thread plays it.
    platform::Xoshiro256 stream(seed);
    platform::Xoshiro256 fill(~seed);
    for (int p = 0; p < o.players; ++p) {
        streams.push_back(stream);
        fills.push_back(fill);
        stream.Jump();
        fill.Jump();
    }
    std::vector<PlayerResult> results(static_cast<std::size_t>(o.players));
    RunParallel(o.players, o.threads, [&](int p) {
        const auto i = static_cast<std::size_t>(p);
        results[i] = PlayPlayer(bet, kind, o, streams[i], fills[i]);
    });
    return results;
}

// Gathers one column per figure and leaves the division to RatioEstimate: lucky spins per spin,
// credits won per credit charged, and bonus credits and videos per hour played. Waiting time is
// part of those hours.
PlayerMix Mix(const std::vector<PlayerResult>& players)
{
    PlayerMix mix;
    std::vector<long double> lucky, spins, won, charged, free, videos, hours;
    for (const PlayerResult& p : players) {
        mix.spins += p.spins;
        lucky.push_back(static_cast<long double>(p.luckySpins));
        spins.push_back(static_cast<long double>(p.spins));
        won.push_back(static_cast<long double>(p.won));
        charged.push_back(static_cast<long double>(p.charged));
        free.push_back(static_cast<long double>(p.free));
        videos.push_back(static_cast<long double>(p.videos));
        hours.push_back(static_cast<long double>(p.seconds) / HOUR);
    }
    mix.luckyShare = RatioEstimate(lucky, spins);
    mix.rtp = RatioEstimate(won, charged);
    mix.freeCredits = RatioEstimate(free, hours);
    mix.videos = RatioEstimate(videos, hours);
    return mix;
}

// Turns the players' brokeAt and hourCredit into quantiles and shares. It needs at least one
// player, because a rank is clamped to 0 to n - 1. A quantile of -1 means that the player at that
// rank had not gone broke by the horizon.
SessionFigures Sessions(const std::vector<PlayerResult>& players)
{
    SessionFigures s;
    const auto n = static_cast<std::uint64_t>(players.size());
    std::vector<long long> broke;
    for (const PlayerResult& p : players) broke.push_back(p.brokeAt);
    // The players that never went broke sort last.
    std::sort(broke.begin(), broke.end(), [](long long a, long long b) {
        // The sentinel -1 would otherwise sort first: {-1, 300, 120} becomes {120, 300, -1}. Two
        // negatives compare as equal, which keeps this the strict ordering std::sort requires.
        if (a < 0 || b < 0) return a >= 0 && b < 0;
        return a < b;
    });
    s.brokeAt = broke;
    const auto at = [&](long double rank) -> long long {
        // Ranks count from 1 and indexes from 0. The clamp matters for the interval ends below,
        // which can fall outside the list when there are few players.
        const auto i = static_cast<long long>(std::ceil(rank)) - 1;
        const long long clamped = std::clamp<long long>(i, 0, static_cast<long long>(n) - 1);
        return broke[static_cast<std::size_t>(clamped)];
    };
    constexpr double QUANTILES[3] = {0.1, 0.5, 0.9};
    for (std::size_t i = 0; i < 3; ++i) {
        const long double q = QUANTILES[i];
        const long double nn = static_cast<long double>(n);
        // The number of players below the true quantile is binomial with variance n * q * (1 - q),
        // so the interval is read off as ranks around n * q and needs no assumption about how
        // brokeAt is spread. For 1000 players and the median that variance is 250, about 15.8
        // ranks of standard deviation.
        const long double spread = Z95 * std::sqrt(nn * q * (1 - q));
        s.quantiles[i] = {QUANTILES[i], at(nn * q), at(std::floor(nn * q - spread)),
                          at(std::ceil(nn * q + spread) + 1)};
    }
    for (std::size_t i = 0; i < BROKE_WITHIN.size(); ++i) {
        std::uint64_t k = 0;
        // The test b >= 0 keeps the -1 of players who never went broke from counting as an early
        // end.
        for (const long long b : broke) k += b >= 0 && b <= BROKE_WITHIN[i] ? 1 : 0;
        s.brokeWithin[i] = Proportion(k, n);
    }
    std::uint64_t still = 0;
    for (const long long b : broke) still += b < 0 ? 1 : 0;
    s.stillPlaying = Proportion(still, n);

    std::vector<long long> credits;
    std::vector<long double> hourCredit, ones;
    for (const PlayerResult& p : players) {
        if (p.hourCredit < 0) continue;
        credits.push_back(p.hourCredit);
        hourCredit.push_back(static_cast<long double>(p.hourCredit));
        ones.push_back(1);
    }
    // One player without a figure is enough to drop the hour's results, as the rest would be a
    // biased sample: those who broke early do have a figure.
    s.hasHour = credits.size() == players.size() && !credits.empty();
    if (s.hasHour) {
        std::sort(credits.begin(), credits.end());
        constexpr double HOUR_QUANTILES[3] = {0.1, 0.5, 0.9};
        for (std::size_t i = 0; i < 3; ++i) {
            // The smallest value with at least that share of players at or below it: for 0.1 and
            // 1000 players the rank is 100 and the index 99.
            const auto rank = static_cast<long long>(std::ceil(HOUR_QUANTILES[i] * static_cast<double>(n))) - 1;
            s.hourCredits[i] =
                credits[static_cast<std::size_t>(std::clamp<long long>(rank, 0, static_cast<long long>(n) - 1))];
        }
        // With every whole equal to 1 the ratio is the plain mean, and its interval the usual one
        // for a mean.
        s.hourMean = RatioEstimate(hourCredit, ones);
    }
    return s;
}

}  // namespace

// The Wilson score interval of k out of n, which stays useful near 0 and 1. For k = 0 centre and
// half are equal, so the low end is 0 while the high end is z2 / (n + z2), still above 0. With n =
// 0 the default Estimate is returned.
Estimate Proportion(std::uint64_t k, std::uint64_t n)
{
    Estimate e;
    if (n == 0) return e;
    const long double p = static_cast<long double>(k) / static_cast<long double>(n);
    const long double z2 = Z95 * Z95;
    const long double nn = static_cast<long double>(n);
    const long double centre = (p + z2 / (2 * nn)) / (1 + z2 / nn);
    const long double half = Z95 * std::sqrt(p * (1 - p) / nn + z2 / (4 * nn * nn)) / (1 + z2 / nn);
    e.value = p;
    e.low = std::max<long double>(0, centre - half);
    e.high = std::min<long double>(1, centre + half);
    return e;
}

std::vector<std::pair<int, long double>> SpinWinDistribution(const LineDistribution& lines, int bet)
{
    // The total is the sum over lines L of win(L) * k_L^2, k_L machines showing L (each of them is
    // paid k_L times). Walk the winning lines, choosing how many of the machines not yet placed show
    // each: ways[j][w] is the probability weight of j machines placed with total w.
    std::array<std::map<int, long double>, MACHINE + 1> ways;
    ways[0][0] = 1;
    // What remains of 1 after the winning lines are subtracted: the chance that one machine shows
    // a line that pays nothing.
    long double losing = 1;
    constexpr int BINOMIAL[MACHINE + 1][MACHINE + 1] = {
        {1, 0, 0, 0, 0}, {1, 1, 0, 0, 0}, {1, 2, 1, 0, 0}, {1, 3, 3, 1, 0}, {1, 4, 6, 4, 1}};
    for (int index = 0; index < LINE_COUNT; ++index) {
        // The index is a three-digit number in base 7, one digit per reel: 100 is 2 * 49 + 0 * 7 +
        // 2, the reels 2, 0 and 2.
        const engine::LineWin line = engine::LineResult(index / 49, index / 7 % 7, index % 7, bet);
        const long double p = Probability(lines, index);
        if (line.win <= 0 || p == 0) continue;
        losing -= p;
        // Reads from ways and writes to next, so that this line's own placements are not extended
        // a second time in the same round.
        std::array<std::map<int, long double>, MACHINE + 1> next = ways;  // k = 0 for this line
        for (int j = 0; j < MACHINE; ++j) {
            for (const auto& [total, weight] : ways[static_cast<std::size_t>(j)]) {
                long double power = 1;
                for (int k = 1; j + k <= MACHINE; ++k) {
                    power *= p;
                    // The binomial counts which k of the 4 - j unplaced machines show the line.
                    // From j = 0, two machines on a line that wins 5 add 5 * 4 = 20 to the total
                    // with the weight 6 * p * p. Different combinations with the same total merge
                    // in one entry.
                    next[static_cast<std::size_t>(j + k)][total + line.win * k * k] +=
                        weight * BINOMIAL[MACHINE - j][k] * power;
                }
            }
        }
        ways = std::move(next);
    }
    std::map<int, long double> mass;
    for (int j = 0; j <= MACHINE; ++j) {
        long double rest = 1;
        // The 4 - j machines left over must all show a losing line, so j = 2 is weighted by losing
        // squared.
        for (int k = j; k < MACHINE; ++k) rest *= losing;
        for (const auto& [total, weight] : ways[static_cast<std::size_t>(j)]) mass[total] += weight * rest;
    }
    // The map hands the totals over in ascending order, and ComputeSpinFigures relies on that to
    // find the largest ones at the end.
    return {mass.begin(), mass.end()};
}

int SpinsPerHour(const ParOptions& options)
{
    // Rounds to the nearest spin: at 3 seconds per spin this is 1200. secondsPerSpin must be above
    // 0.
    return static_cast<int>(std::lround(HOUR / options.secondsPerSpin));
}

SpinFigures ComputeSpinFigures(int chance, int bet, bool exactBands)
{
    SpinFigures f = ComputeSpinFigures(PaylineDistribution(chance), bet, exactBands);
    // The overload on a line distribution does not know the chance behind it, so it is filled in
    // here. ComputeCreditBands looks figures up by it.
    f.chance = chance;
    return f;
}

SpinFigures ComputeSpinFigures(const LineDistribution& lines, int bet, bool exactBands)
{
    SpinFigures f;
    f.bet = bet;
    f.distribution = SpinWinDistribution(lines, bet);
    f.exact = ComputeRtp(lines, bet);
    const long double cost = MACHINE * bet;
    // The mean needs a pass of its own, because the moments in the next loop are taken around it.
    for (const auto& [win, p] : f.distribution) f.meanWin += win * p;
    for (const auto& [win, p] : f.distribution) {
        const long double d = win - f.meanWin;
        f.variance += d * d * p;
        f.fourthMoment += d * d * d * d * p;
        if (win > 0) f.hitRate += p;
        // A win equal to the stake counts too, as it does in netWinningSpins of SimulateAtChance,
        // so the two can be compared.
        if (win >= cost) f.netWinRate += p;
        for (std::size_t i = 0; i < f.bigWins.size(); ++i) {
            // The thresholds are 10, 100 and so on times the stake, and they nest: a win of 100
            // stakes counts in the first two entries.
            if (win >= cost * std::pow(10.0L, static_cast<long double>(i + 1))) f.bigWins[i] += p;
        }
    }
    // The top total: all four machines on a best-paying line, each paid four times (three on it and
    // a fourth elsewhere pay at most 9 + 1 times the best line).
    f.topWin = f.distribution.back().first;
    int best = 0;
    for (int index = 0; index < LINE_COUNT; ++index) {
        if (lines.weight[static_cast<std::size_t>(index)] == 0) continue;
        best = std::max(best, engine::LineResult(index / 49, index / 7 % 7, index % 7, bet).win);
    }
    // Several lines can share the best win, and each gives its own way to the top total, so the
    // exact fourth powers of their probabilities are added. Lines of zero weight are left out here
    // as above, since they cannot appear.
    for (int index = 0; index < LINE_COUNT && best > 0; ++index) {
        const Uint128 w = lines.weight[static_cast<std::size_t>(index)];
        if (w == 0 || engine::LineResult(index / 49, index / 7 % 7, index % 7, bet).win != best) continue;
        const Fraction p = MakeFraction(w, lines.denominator);
        f.topOdds = Add(f.topOdds, Multiply(Multiply(p, p), Multiply(p, p)));
    }
    for (std::size_t i = 0; i < LARGEST_TOTALS && i < f.distribution.size(); ++i)
        f.largest.push_back(f.distribution[f.distribution.size() - 1 - i]);
    f.rtp = f.meanWin / cost;
    f.returnSd = std::sqrt(f.variance) / cost;
    f.vi90 = Z90 * f.returnSd;
    f.vi95 = Z95 * f.returnSd;
    for (std::size_t i = 0; i < BAND_SPINS.size(); ++i) {
        // The return over n independent spins has a standard deviation of returnSd / sqrt(n), so
        // over 10,000 spins a band is a hundredth as wide as the index on either side.
        const long double root = std::sqrt(static_cast<long double>(BAND_SPINS[i]));
        Band& b = f.bands[i];
        b = {BAND_SPINS[i],         f.rtp - f.vi90 / root, f.rtp + f.vi90 / root,
             f.rtp - f.vi95 / root, f.rtp + f.vi95 / root, {}};
        if (exactBands) AddBandQuantiles(f, i);
    }
    return f;
}

// Reads the distribution and the bet and writes only to the one band, so different bands of the
// same SpinFigures can be filled at the same time, as ComputeParSheet does.
void AddBandQuantiles(SpinFigures& f, std::size_t band)
{
    Band& b = f.bands[band];
    const std::vector<long double> q = ReturnQuantiles(f.distribution, MACHINE * f.bet, b.spins, BAND_QUANTILES);
    std::copy(q.begin(), q.end(), b.quantiles.begin());
}

// The long-run share of lucky spins. When no streak is running, a spin starts one with p in 1000;
// a streak lasts 7 to 11 spins, 9 on average, and the alternative is one normal spin. The share is
// 9p / (9p + 1000 - p). For p = 5 this is 45/1040 = 9/208, and for p = 1000 it is 1. perThousand
// must lie between 0 and 1000.
Fraction RenewalLuckyShare(int perThousand)
{
    const auto p = static_cast<Uint128>(perThousand);
    return MakeFraction(9 * p, 1000 + 8 * p);
}

std::vector<CreditBand> ComputeCreditBands(const std::vector<SpinFigures>& spins)
{
    // Reuses the return already computed for this chance and bet, and works it out afresh only
    // when the list lacks it.
    const auto rtpAt = [&](int chance, int bet) {
        for (const SpinFigures& f : spins) {
            if (f.chance == chance && f.bet == bet) return f.exact.rtp;
        }
        return ComputeRtp(chance, bet).rtp;
    };
    const std::pair<const char*, int> rows[] = {
        {"below 10 bets", 1000}, {"10 bets to 1,999", 5}, {"2,000 to 9,999", 4}, {"10,000 and up", 3}};
    std::vector<CreditBand> bands;
    for (const auto& [credits, perThousand] : rows) {
        CreditBand band;
        band.credits = credits;
        band.perThousand = perThousand;
        band.luckyShare = RenewalLuckyShare(perThousand);
        // The complement of luckyShare, kept exact so that the two weights add up to exactly 1. At
        // 1000 per thousand it is 0 and the band has the lucky return alone.
        const Fraction normalShare = MakeFraction(band.luckyShare.den - band.luckyShare.num, band.luckyShare.den);
        for (int bet = 1; bet <= engine::MAXBET; ++bet) {
            band.rtp[static_cast<std::size_t>(bet - 1)] =
                Add(Multiply(normalShare, rtpAt(engine::NORMAL_CHANCE, bet)),
                    Multiply(band.luckyShare, rtpAt(engine::LUCKY_CHANCE, bet)));
        }
        bands.push_back(band);
    }
    return bands;
}

// Returns the expected number of lucky spins among the first `spins`, by moving the whole
// distribution of the timer forward one spin at a time. As a first streak has at least 7 spins, 7
// gives exactly 7; for 8 it is 7 + 0.8 + 0.2 * 0.204 = 7.8408.
long double FirstSpinsLucky(int spins)
{
    // timer[t]: the probability that the streak timer reads t before the spin.
    constexpr int LONGEST = 11;
    std::array<long double, LONGEST> timer{};
    timer[0] = 1;
    long double lucky = 0;
    for (int spin = 0; spin < spins; ++spin) {
        // The first spin always starts a streak. Later a free timer starts one with 0.2, or
        // failing that with 0.005, together 0.204.
        const long double start = spin == 0 ? 1.0L : 0.2L + 0.8L * 0.005L;
        std::array<long double, LONGEST> next{};
        for (int t = 1; t < LONGEST; ++t) {
            // A running timer makes this spin lucky and drops by one.
            lucky += timer[static_cast<std::size_t>(t)];
            next[static_cast<std::size_t>(t - 1)] += timer[static_cast<std::size_t>(t)];
        }
        const long double starts = timer[0] * start;
        lucky += starts;
        next[0] += timer[0] - starts;
        // The starting spin is itself the first of the streak, so a length of 7 leaves 6 on the
        // timer and the longest, 11, leaves 10, the last slot of the array.
        for (int length = 7; length <= LONGEST; ++length) next[static_cast<std::size_t>(length - 1)] += starts / 5;
        timer = next;
    }
    return lucky;
}

AwardOdds ComputeAwardOdds(int chance)
{
    AwardOdds odds;
    odds.chance = chance;
    const LineDistribution lines = PaylineDistribution(chance);
    std::vector<long double> winning;
    for (int index = 0; index < LINE_COUNT; ++index) {
        const engine::LineWin line = engine::LineResult(index / 49, index / 7 % 7, index % 7, 1);
        const long double p = Probability(lines, index);
        odds.oneMachine[static_cast<std::size_t>(WinTypeSlot(line.type))] += p;
        if (line.win > 0 && p > 0) winning.push_back(p);
    }
    for (std::size_t t = 0; t < WIN_TYPES.size(); ++t) {
        // The complement of no machine showing the type, as the four machines are independent.
        odds.anyMachine[t] = 1 - std::pow(1 - odds.oneMachine[t], static_cast<long double>(MACHINE));
    }
    // Four machines hold at most two groups, and two only as two pairs of different lines.
    long double pairs = 0;
    long double pairSquares = 0;
    for (const long double p : winning) {
        const long double q = 1 - p;
        // Exactly two machines on this line, with the other two on anything else, even a pair of
        // another line. A spin with two pairs is therefore counted once for each of its lines.
        pairs += 6 * p * p * q * q;
        pairSquares += p * p * p * p;
        odds.triplets += 4 * p * p * p * q;
        odds.quadruplets += p * p * p * p;
    }
    long double sumSquares = 0;
    for (const long double p : winning) sumSquares += p * p;
    odds.spinsWithTwoTwins =
        3 * (sumSquares * sumSquares - pairSquares);  // 6 orders of L < M, each twice in the square
    // Takes the double count back out, leaving the spins with at least one pair. With two lines of
    // 0.5 each, pairs is 0.75 and spinsWithTwoTwins 0.375, so 0.375 remains: the 6 of 16 outcomes
    // that split two and two.
    odds.spinsWithTwins = pairs - odds.spinsWithTwoTwins;
    return odds;
}

ParSheet ComputeParSheet(const ParOptions& options)
{
    ParSheet sheet;
    sheet.options = options;
    constexpr int CHANCES[2] = {engine::NORMAL_CHANCE, engine::LUCKY_CHANCE};
    for (const int chance : CHANCES) {
        // The quantiles are put off with false, and the list must be complete before the jobs
        // below start, because they hold references into it.
        for (int bet = 1; bet <= engine::MAXBET; ++bet) sheet.spins.push_back(ComputeSpinFigures(chance, bet, false));
    }
    // The bands' quantiles take the longest: one piece of work per chance, bet and band.
    constexpr int BANDS = static_cast<int>(BAND_SPINS.size());
    if (options.exactBands)
        RunParallel(static_cast<int>(sheet.spins.size()) * BANDS, options.threads, [&](int i) {
            // One index stands for a pair: the quotient selects the chance and bet, the remainder
            // the band, so no two jobs write to the same band.
            AddBandQuantiles(sheet.spins[static_cast<std::size_t>(i / BANDS)], static_cast<std::size_t>(i % BANDS));
        });
    for (const int chance : CHANCES) sheet.awards.push_back(ComputeAwardOdds(chance));
    sheet.bands = ComputeCreditBands(sheet.spins);
    sheet.firstSpinsLucky = FirstSpinsLucky(50);
    for (int bet = 1; bet <= engine::MAXBET; ++bet) {
        BetPlay play;
        play.bet = bet;
        // The kinds of player share their streams, so that what sets them apart is the bonuses alone.
        const std::uint64_t seed = options.seed * 0x9E3779B97F4A7C15ull + static_cast<std::uint64_t>(bet);
        for (std::size_t k = 0; k < PLAYER_KINDS.size(); ++k) {
            const std::vector<PlayerResult> players = PlayPlayers(bet, PLAYER_KINDS[k], options, seed);
            play.players[k] = Mix(players);
            // Only these players stop for good when the credits run out, so only for them is
            // brokeAt the end of a session.
            if (PLAYER_KINDS[k] == PlayerKind::NEVER_COLLECTS) play.sessions = Sessions(players);
        }
        sheet.play.push_back(std::move(play));
    }
    return sheet;
}

// Plays spins at a fixed chance and counts what ComputeSpinFigures and ComputeAwardOdds calculate.
// The work is cut into blocks of 2^20 spins, each with a stream and a tally of its own, so no
// locking is needed. With 0 spins there are no blocks and an empty tally is returned.
FixedChanceTally SimulateAtChance(int chance, int bet, std::uint64_t spins, std::uint64_t seed, int threads)
{
    constexpr std::uint64_t BLOCK = std::uint64_t{1} << 20;
    const auto blocks = static_cast<int>((spins + BLOCK - 1) / BLOCK);
    std::vector<platform::Xoshiro256> streams;
    platform::Xoshiro256 stream(seed);
    for (int b = 0; b < blocks; ++b) {
        streams.push_back(stream);
        stream.Jump();
    }
    std::vector<FixedChanceTally> tallies(static_cast<std::size_t>(blocks));
    RunParallel(blocks, threads, [&](int b) {
        FixedChanceTally& t = tallies[static_cast<std::size_t>(b)];
        platform::Xoshiro256 rng = streams[static_cast<std::size_t>(b)];
        // The last block takes what is left: 2,500,000 spins make 3 blocks, the last of 402,848.
        t.spins = std::min(BLOCK, spins - static_cast<std::uint64_t>(b) * BLOCK);
        SpinOutcome out;
        for (std::uint64_t i = 0; i < t.spins; ++i) {
            DecideReels(chance, bet, rng, out);
            const auto win = static_cast<long double>(out.win);
            t.winSum += win;
            t.winSquares += win * win;
            t.winningSpins += out.win > 0 ? 1 : 0;
            t.netWinningSpins += out.win >= MACHINE * bet ? 1 : 0;
            int unpaired = 0;
            for (const int code : out.line) {
                const engine::LineWin line = engine::LineResult(code / 49, code / 7 % 7, code % 7, bet);
                ++t.machineTypes[static_cast<std::size_t>(WinTypeSlot(line.type))];
                unpaired += line.win;
            }
            // What the total holds beyond the sum of the single lines is the extra pay for groups.
            // Two machines on a line that wins 5 pay 20 against 10 unpaired, a bonus of 10.
            const auto bonus = static_cast<long double>(out.win - unpaired);
            t.bonusSum += bonus;
            t.bonusSquares += bonus * bonus;
            for (std::size_t size = 2; size < t.groups.size(); ++size)
                t.groups[size] += static_cast<std::uint64_t>(out.groups[size]);
            // Counts the spin once even when it holds two pairs, to match spinsWithTwins of
            // ComputeAwardOdds, while groups[2] counts both pairs.
            t.spinsWithTwins += out.groups[2] > 0 ? 1 : 0;
        }
    });
    FixedChanceTally total;
    // Added in block order after all threads are done, so that the rounding of the floating-point
    // sums is the same for any number of threads.
    for (const FixedChanceTally& t : tallies) {
        total.spins += t.spins;
        total.winSum += t.winSum;
        total.winSquares += t.winSquares;
        total.winningSpins += t.winningSpins;
        total.netWinningSpins += t.netWinningSpins;
        total.bonusSum += t.bonusSum;
        total.bonusSquares += t.bonusSquares;
        for (std::size_t i = 0; i < total.machineTypes.size(); ++i) total.machineTypes[i] += t.machineTypes[i];
        for (std::size_t i = 0; i < total.groups.size(); ++i) total.groups[i] += t.groups[i];
        total.spinsWithTwins += t.spinsWithTwins;
    }
    return total;
}

}  // namespace zarnavo::math
