// Timing contenders in turn: each round runs every contender once, so that a machine that slows
// down or speeds up meanwhile weighs on all of them alike, and each contender's figure is the
// median of its rounds.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

namespace velmora_bench {

// What a contender sets up untimed before each run, and the run that is timed.
struct Contender {
    std::function<void()> setup, run;
    std::vector<double> times;  // seconds, one a round
};

inline double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// One untimed round first (caches, allocations), then `rounds` timed ones; contenders without a
// run are passed over.
inline void RunRounds(const std::vector<Contender*>& contenders, int rounds) {
    for (int round = -1; round < rounds; ++round)
        for (Contender* c : contenders) {
            if (!c->run) continue;
            if (c->setup) c->setup();
            const auto t0 = std::chrono::steady_clock::now();
            c->run();
            const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            if (round >= 0) c->times.push_back(s);
        }
}

// Every contender of every row in turn: rows hold their contenders in an array member c.
template <class Rows>
void RunRowsInTurn(Rows& rows, int rounds) {
    std::vector<Contender*> inTurn;
    for (auto& t : rows)
        for (Contender& c : t.c) inTurn.push_back(&c);
    RunRounds(inTurn, rounds);
}

// The --rounds=N argument, or fallback.
inline int RoundsArgument(int argc, char** argv, int fallback) {
    for (int a = 1; a < argc; ++a)
        if (std::strncmp(argv[a], "--rounds=", 9) == 0) return std::max(1, std::atoi(argv[a] + 9));
    return fallback;
}

}  // namespace velmora_bench
