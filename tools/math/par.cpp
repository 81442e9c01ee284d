/*
 * Produces the figures of the PAR sheet in two ways. Win distribution, volatility and award odds
 * are computed directly from the payline distribution; the luck control and the sessions are
 * estimated from simulated players, whose raw results Mix and Sessions reduce to figures.
 * ComputeParSheet runs both parts. SimulateAtChance separately tallies spins played at a fixed
 * chance. The simulations give each piece of work its own random stream and result slot, so the
 * number of threads does not change the figures.
 */
#include "math/par.h"

#include "engine/slot_rules.h"
#include "engine/spin_outcome.h"
#include "math/simulate.h"
#include "math/spin_kernel.h"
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
    // The shared counter hands each index to exactly one thread, and a thread that finishes early
    // takes more. Jobs run in no fixed order, so each must write only to its own slot.
    std::atomic<int> next{0};
    const auto work = [&] {
        for (int i = next++; i < count; i = next++) job(i);
    };
    // No more workers than jobs, and at least one. The calling thread is one of them, so four
    // workers start three threads.
    const int workers = std::max(1, std::min(ThreadCount(threads), count));
    std::vector<std::thread> pool;
    for (int t = 1; t < workers; ++t) pool.emplace_back(work);
    work();
    for (auto& thread : pool) thread.join();
}

// The 95 % interval of a ratio of sums over independent players, by the delta method.
Estimate RatioEstimate(const std::vector<long double>& parts, const std::vector<long double>& wholes)
{
    long double partSum = 0;
    long double wholeSum = 0;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        partSum += parts[i];
        wholeSum += wholes[i];
    }
    Estimate e;
    // Without a positive whole or a second player there is no ratio or no spread, and the default
    // Estimate is returned instead of dividing by zero.
    if (wholeSum <= 0 || parts.size() < 2) return e;
    const long double n = static_cast<long double>(parts.size());
    e.value = partSum / wholeSum;
    long double spread = 0;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // What the player has beyond the share expected from the overall ratio. These deviations
        // sum to zero by the choice of e.value, so no mean has to be subtracted before squaring.
        const long double d = parts[i] - e.value * wholes[i];
        spread += d * d;
    }
    const long double mean = wholeSum / n;
    // Sample variance over n is the variance of the mean deviation; dividing its root by the mean
    // whole brings it to the scale of the ratio.
    const long double se = std::sqrt(spread / (n - 1) / n) / mean;
    e.low = e.value - Z95 * se;
    e.high = e.value + Z95 * se;
    return e;
}

// A proportion of k in n with its Wilson interval.
Estimate Proportion(std::uint64_t k, std::uint64_t n)
{
    Estimate e;
    if (n == 0) return e;
    const long double p = static_cast<long double>(k) / static_cast<long double>(n);
    const long double z2 = Z95 * Z95;
    const long double nn = static_cast<long double>(n);
    // Unlike the plain normal interval, this one keeps a width at the extremes: for k = 0 it runs
    // from 0 to z2 / (n + z2).
    const long double centre = (p + z2 / (2 * nn)) / (1 + z2 / nn);
    const long double half = Z95 * std::sqrt(p * (1 - p) / nn + z2 / (4 * nn * nn)) / (1 + z2 / nn);
    e.value = p;
    e.low = std::max<long double>(0, centre - half);
    e.high = std::min<long double>(1, centre + half);
    return e;
}

// One simulated player from a first start: 1000 credits, no spin played yet, no streak.
struct PlayerResult {
    std::uint64_t spins = 0;
    std::uint64_t luckySpins = 0;
    std::uint64_t charged = 0;
    std::uint64_t won = 0;
    // Stays -1 for a player who could always pay, while 0 is a real count; Sessions relies on
    // negative meaning never.
    long long brokeAt = -1;  // the spins played when the credits first could not pay a spin
};

// The bonus clocks of a first start: the hourly bonus 10 minutes after it, the daily one an hour after.
constexpr double FIRST_HOURLY = 10 * 60;
constexpr double FIRST_DAILY = 60 * 60;
constexpr double HOUR = 60 * 60;
constexpr double DAY = 24 * HOUR;

// Plays one player for up to o.horizon spins. Without bonuses play ends when the credits cannot
// pay a spin; with them the player waits for the next bonus instead. `now` is simulated time in
// seconds, moved on by each spin and by each wait. `luck` lives across the spins, so one spin's
// outcome can influence later ones. `rng` is the player's own copy.
[[gnu::flatten]] PlayerResult PlayPlayer(int bet, bool collects, const ParOptions& o, platform::Xoshiro256 rng)
{
    PlayerResult r;
    LuckState luck;
    luck._credit = engine::CREDITS;
    luck._bet = bet;
    const std::int64_t cost = std::int64_t{MACHINE} * bet;
    double now = 0;
    double hourlyAt = FIRST_HOURLY;
    double dailyAt = FIRST_DAILY;
    SpinOutcome out;
    while (r.spins < static_cast<std::uint64_t>(o.horizon)) {
        if (collects) {
            // Every bonus is collected the moment it is ready; without credits the player waits for one.
            for (;;) {
                // The next bonus counts from the moment of collection, not from when it was due:
                // with 9 seconds per spin the bonus due at 600 is collected at 603 and the next is
                // due at 4203.
                if (now >= hourlyAt) {
                    luck._credit += engine::HOURLY_REWARD;
                    hourlyAt = now + HOUR;
                }
                if (now >= dailyAt) {
                    luck._credit += engine::DAILY_REWARD;
                    dailyAt = now + DAY;
                }
                if (engine::CanAffordSpin(luck._credit, bet)) break;
                // Waiting may happen many times; only the first is recorded.
                if (r.brokeAt < 0) r.brokeAt = static_cast<long long>(r.spins);
                // Bonuses already due were collected just above, so both times lie ahead. Jumping
                // to the nearer one lets the next round collect it.
                now = std::min(hourlyAt, dailyAt);
            }
        } else if (!engine::CanAffordSpin(luck._credit, bet)) {
            r.brokeAt = static_cast<long long>(r.spins);
            break;
        }
        // The cost is taken before DecideSpin, which therefore sees the credits left after paying,
        // and the number of spins played before this one.
        luck._credit -= cost;
        luck._spinCount = static_cast<int>(r.spins);
        DecideSpin(luck, rng, out);
        luck._credit += out.win;
        ++r.spins;
        r.luckySpins += out.chance == engine::LUCKY_CHANCE ? 1 : 0;
        r.charged += static_cast<std::uint64_t>(cost);
        r.won += static_cast<std::uint64_t>(out.win);
        now += o.secondsPerSpin;
    }
    return r;
}

// Every player of one bet and kind, player p on the stream of `seed` jumped p times.
std::vector<PlayerResult> PlayPlayers(int bet, bool collects, const ParOptions& o, std::uint64_t seed)
{
    // The streams are made one after another before the threads start, which takes one jump per
    // player and ties player p to the same stream on any number of threads.
    std::vector<platform::Xoshiro256> streams;
    platform::Xoshiro256 stream(seed);
    for (int p = 0; p < o.players; ++p) {
        streams.push_back(stream);
        stream.Jump();
    }
    // Sized in advance, so the jobs write to separate elements and need no lock.
    std::vector<PlayerResult> results(static_cast<std::size_t>(o.players));
    RunParallel(o.players, o.threads, [&](int p) {
        results[static_cast<std::size_t>(p)] = PlayPlayer(bet, collects, o, streams[static_cast<std::size_t>(p)]);
    });
    return results;
}

// Keeps one total per player instead of pooling the spins: a player's spins are linked through the
// luck state, so only whole players are independent, as RatioEstimate requires.
PlayerMix Mix(const std::vector<PlayerResult>& players)
{
    PlayerMix mix;
    std::vector<long double> lucky, spins, won, charged;
    for (const PlayerResult& p : players) {
        mix.spins += p.spins;
        lucky.push_back(static_cast<long double>(p.luckySpins));
        spins.push_back(static_cast<long double>(p.spins));
        won.push_back(static_cast<long double>(p.won));
        charged.push_back(static_cast<long double>(p.charged));
    }
    mix.luckyShare = RatioEstimate(lucky, spins);
    mix.rtp = RatioEstimate(won, charged);
    return mix;
}

// Reduces the break times to quantiles and shares. Players still able to pay at the horizon stay
// in the sample as -1, sorted last, so a quantile or interval end of -1 lies beyond the horizon.
SessionFigures Sessions(const std::vector<PlayerResult>& players)
{
    SessionFigures s;
    const auto n = static_cast<std::uint64_t>(players.size());
    std::vector<long long> broke;
    for (const PlayerResult& p : players) broke.push_back(p.brokeAt);
    // The players that never went broke sort last.
    std::sort(broke.begin(), broke.end(), [](long long a, long long b) {
        // Two negative values compare as equal, which keeps this a valid ordering for std::sort.
        if (a < 0 || b < 0) return a >= 0 && b < 0;
        return a < b;
    });
    s.brokeAt = broke;
    const auto at = [&](long double rank) -> long long {
        // Ranks count from 1: the median of 2000 players has rank 1000 and index 999. The clamp
        // keeps the interval ends inside the list when there are few players.
        const auto i = static_cast<long long>(std::ceil(rank)) - 1;
        const long long clamped = std::clamp<long long>(i, 0, static_cast<long long>(n) - 1);
        return broke[static_cast<std::size_t>(clamped)];
    };
    constexpr double QUANTILES[3] = {0.1, 0.5, 0.9};
    for (std::size_t i = 0; i < 3; ++i) {
        const long double q = QUANTILES[i];
        const long double nn = static_cast<long double>(n);
        // The number of players below the quantile is binomial, so its standard deviation,
        // sqrt(500) or about 22 ranks for the median of 2000, sets how far the ends lie from the
        // rank.
        const long double spread = Z95 * std::sqrt(nn * q * (1 - q));
        s.quantiles[i] = {QUANTILES[i], at(nn * q), at(std::floor(nn * q - spread)),
                          at(std::ceil(nn * q + spread) + 1)};
    }
    for (std::size_t i = 0; i < BROKE_WITHIN.size(); ++i) {
        std::uint64_t k = 0;
        // Never going broke is excluded here but still counts in n.
        for (const long long b : broke) k += b >= 0 && b <= BROKE_WITHIN[i] ? 1 : 0;
        s.brokeWithin[i] = Proportion(k, n);
    }
    std::uint64_t still = 0;
    for (const long long b : broke) still += b < 0 ? 1 : 0;
    s.stillPlaying = Proportion(still, n);
    return s;
}

}  // namespace

// The result is ordered by win, without duplicates, and has an entry for a win of 0, so it is
// never empty; ComputeSpinFigures takes its last entry as the top win.
std::vector<std::pair<int, long double>> SpinWinDistribution(const LineDistribution& lines, int bet)
{
    // The total is the sum over lines L of win(L) * k_L^2, k_L machines showing L (each of them is
    // paid k_L times). Walk the winning lines, choosing how many of the machines not yet placed show
    // each: ways[j][w] is the probability weight of j machines placed with total w.
    std::array<std::map<int, long double>, MACHINE + 1> ways;
    ways[0][0] = 1;
    // Starts at 1 and gives up the probability of each winning line, so after the loop it is the
    // chance that one machine wins nothing.
    long double losing = 1;
    constexpr int BINOMIAL[MACHINE + 1][MACHINE + 1] = {
        {1, 0, 0, 0, 0}, {1, 1, 0, 0, 0}, {1, 2, 1, 0, 0}, {1, 3, 3, 1, 0}, {1, 4, 6, 4, 1}};
    for (int index = 0; index < LINE_COUNT; ++index) {
        // The index is a three-digit number in base 7, one digit per symbol: 100 is 2, 0, 2.
        const engine::LineWin line = engine::LineResult(index / 49, index / 7 % 7, index % 7, bet);
        const long double p = Probability(lines, index);
        if (line.win <= 0 || p == 0) continue;
        losing -= p;
        // Additions go into a copy while `ways` keeps the state before this line; updating in
        // place could place the same line twice.
        std::array<std::map<int, long double>, MACHINE + 1> next = ways;  // k = 0 for this line
        for (int j = 0; j < MACHINE; ++j) {
            for (const auto& [total, weight] : ways[static_cast<std::size_t>(j)]) {
                long double power = 1;
                for (int k = 1; j + k <= MACHINE; ++k) {
                    power *= p;
                    // Two machines showing a line worth 10 add 10 * 2 * 2 = 40. From an empty
                    // start there are BINOMIAL[4][2] = 6 ways to pick them.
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
        // The machines not placed on a winning line must all lose, which gives one factor for
        // each.
        for (int k = j; k < MACHINE; ++k) rest *= losing;
        for (const auto& [total, weight] : ways[static_cast<std::size_t>(j)]) mass[total] += weight * rest;
    }
    return {mass.begin(), mass.end()};
}

SpinFigures ComputeSpinFigures(int chance, int bet)
{
    SpinFigures f;
    f.chance = chance;
    f.bet = bet;
    f.distribution = SpinWinDistribution(PaylineDistribution(chance), bet);
    const long double cost = MACHINE * bet;
    for (const auto& [win, p] : f.distribution) f.meanWin += win * p;
    // A second pass, because the deviations need the finished mean.
    for (const auto& [win, p] : f.distribution) {
        const long double d = win - f.meanWin;
        f.variance += d * d * p;
        f.fourthMoment += d * d * d * d * p;
        if (win > 0) f.hitRate += p;
        for (std::size_t i = 0; i < f.bigWins.size(); ++i) {
            // The thresholds are 10, 100 and so on times the cost, and they nest: a win of 100
            // times the cost counts for both of the first two.
            if (win >= cost * std::pow(10.0L, static_cast<long double>(i + 1))) f.bigWins[i] += p;
        }
    }
    f.topWin = f.distribution.back().first;
    f.rtp = f.meanWin / cost;
    f.returnSd = std::sqrt(f.variance) / cost;
    f.vi90 = Z90 * f.returnSd;
    f.vi95 = Z95 * f.returnSd;
    for (std::size_t i = 0; i < BAND_SPINS.size(); ++i) {
        const long double root = std::sqrt(static_cast<long double>(BAND_SPINS[i]));
        // The spread of an average shrinks with the root of the number of spins: over 10000 spins
        // the band is a hundredth of the one-spin index on either side.
        f.bands[i] = {BAND_SPINS[i], f.rtp - f.vi90 / root, f.rtp + f.vi90 / root, f.rtp - f.vi95 / root,
                      f.rtp + f.vi95 / root};
    }
    return f;
}

// Odds of the win types and of machines showing the same winning line, with the machines taken as
// independent. Losing lines form no groups, so only winning lines go into `winning`.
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
        // One minus the chance that no machine has the type: 0.1 on one machine gives 1 - 0.9^4 =
        // 0.3439 for any of four.
        odds.anyMachine[t] = 1 - std::pow(1 - odds.oneMachine[t], static_cast<long double>(MACHINE));
    }
    // Four machines hold at most two groups, and two only as two pairs of different lines.
    long double pairs = 0;
    long double pairSquares = 0;
    for (const long double p : winning) {
        const long double q = 1 - p;
        // Six choices of two machines that show the line while the other two do not. Summed over
        // the lines, a spin with two pairs is counted twice.
        pairs += 6 * p * p * q * q;
        pairSquares += p * p * p * p;
        odds.triplets += 4 * p * p * p * q;
        odds.quadruplets += p * p * p * p;
    }
    long double sumSquares = 0;
    for (const long double p : winning) sumSquares += p * p;
    odds.twoTwins = 3 * (sumSquares * sumSquares - pairSquares);  // 6 orders of L < M, each twice in the square
    // Taking the double count away once leaves the odds of at least one pair.
    odds.twins = pairs - odds.twoTwins;
    return odds;
}

// Fills `spins` by chance and then by bet, `awards` with one entry per chance, and `play` with one
// entry per bet.
ParSheet ComputeParSheet(const ParOptions& options)
{
    ParSheet sheet;
    sheet.options = options;
    for (const int chance : {engine::NORMAL_CHANCE, engine::LUCKY_CHANCE}) {
        for (int bet = 1; bet <= engine::MAXBET; ++bet) sheet.spins.push_back(ComputeSpinFigures(chance, bet));
        sheet.awards.push_back(ComputeAwardOdds(chance));
    }
    for (int bet = 1; bet <= engine::MAXBET; ++bet) {
        BetPlay play;
        play.bet = bet;
        const auto seedOf = [&](int kind) {
            // bet * 2 + kind differs for every bet and kind, so each group of players starts from
            // a seed of its own. The unsigned product may wrap, which is well defined.
            return options.seed * 0x9E3779B97F4A7C15ull + static_cast<std::uint64_t>(bet * 2 + kind);
        };
        // The sessions use the players without bonuses, as the others wait for credits and always
        // reach the horizon.
        const std::vector<PlayerResult> never = PlayPlayers(bet, false, options, seedOf(0));
        play.neverCollects = Mix(never);
        play.sessions = Sessions(never);
        play.collectsBonuses = Mix(PlayPlayers(bet, true, options, seedOf(1)));
        sheet.play.push_back(std::move(play));
    }
    return sheet;
}

// Plays `spins` spins at one chance and tallies them, with no credits or luck state involved. The
// work is cut into blocks with a stream each, and the block tallies are added in block order after
// the threads have finished, so even the rounding of the sums is the same on any number of
// threads.
FixedChanceTally SimulateAtChance(int chance, int bet, std::uint64_t spins, std::uint64_t seed, int threads)
{
    constexpr std::uint64_t BLOCK = std::uint64_t{1} << 20;
    // Rounds up: 2^20 + 1 spins make two blocks, the second with one spin. Zero spins make no
    // block and an empty tally.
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
        t.spins = std::min(BLOCK, spins - static_cast<std::uint64_t>(b) * BLOCK);
        SpinOutcome out;
        for (std::uint64_t i = 0; i < t.spins; ++i) {
            DecideReels(chance, bet, rng, out);
            const auto win = static_cast<long double>(out.win);
            t.winSum += win;
            t.winSquares += win * win;
            t.winningSpins += out.win > 0 ? 1 : 0;
            for (const int code : out.line) {
                const int type = engine::LineResult(code / 49, code / 7 % 7, code % 7, bet).type;
                ++t.machineTypes[static_cast<std::size_t>(WinTypeSlot(type))];
            }
            for (std::size_t size = 2; size < t.groups.size(); ++size)
                t.groups[size] += static_cast<std::uint64_t>(out.groups[size]);
            // Counts the spin once however many pairs it has, to match `twins` in
            // ComputeAwardOdds, while groups[2] counts the pairs themselves.
            t.spinsWithTwins += out.groups[2] > 0 ? 1 : 0;
        }
    });
    FixedChanceTally total;
    for (const FixedChanceTally& t : tallies) {
        total.spins += t.spins;
        total.winSum += t.winSum;
        total.winSquares += t.winSquares;
        total.winningSpins += t.winningSpins;
        for (std::size_t i = 0; i < total.machineTypes.size(); ++i) total.machineTypes[i] += t.machineTypes[i];
        for (std::size_t i = 0; i < total.groups.size(); ++i) total.groups[i] += t.groups[i];
        total.spinsWithTwins += t.spinsWithTwins;
    }
    return total;
}

}  // namespace zarnavo::math
