#pragma once
// Side-by-side timing shared by every benchmark, native and Windows: each
// side runs once untimed (so its memory is touched and its caches are warm),
// then five times in turns with the other, so that a busy machine slows both
// alike. Each comparison prints one machine-readable line that bench/run
// gathers into its table:
//   TABLE|group|case|ours min|ours max|peer|peer min|peer max|ratio min|ratio max|note
// Times in milliseconds; the ratio is our time / the peer's time of the same
// turn, so its min-max shows the noise.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

constexpr int kTableRuns = 5;

struct Spread {
    double min = 0, max = 0;
};

inline Spread SpreadOf(const std::vector<double>& values) {
    if (values.empty()) return {};
    const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
    return {*lo, *hi};
}

// Milliseconds of every timed run of each side.
struct Turns {
    std::vector<double> ours, peer;
    Spread Ours() const { return SpreadOf(ours); }
    Spread Peer() const { return SpreadOf(peer); }
    Spread Ratio() const {
        std::vector<double> r;
        for (size_t i = 0; i < ours.size() && i < peer.size(); ++i) r.push_back(ours[i] / peer[i]);
        return SpreadOf(r);
    }
};

inline double MillisecondsOf(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// `oursBefore` and `peerBefore` run untimed ahead of every run of their side
// (e.g. a fresh copy of a picture the work changes).
inline Turns TakeTurns(const std::function<void()>& ours, const std::function<void()>& peer,
                       const std::function<void()>& oursBefore, const std::function<void()>& peerBefore) {
    oursBefore();
    ours();
    peerBefore();
    peer();
    Turns t;
    for (int i = 0; i < kTableRuns; ++i) {
        oursBefore();
        t.ours.push_back(MillisecondsOf(ours));
        peerBefore();
        t.peer.push_back(MillisecondsOf(peer));
    }
    return t;
}

// Ours beside several peers: each turn runs ours once and then every peer
// once, so a slow run of ours is not repeated for each peer. One Turns a peer.
inline std::vector<Turns> TakeTurns(const std::function<void()>& ours,
                                    const std::vector<std::function<void()>>& peers) {
    ours();
    for (const auto& peer : peers) peer();
    std::vector<Turns> t(peers.size());
    for (int i = 0; i < kTableRuns; ++i) {
        const double o = MillisecondsOf(ours);
        for (size_t p = 0; p < peers.size(); ++p) {
            t[p].ours.push_back(o);
            t[p].peer.push_back(MillisecondsOf(peers[p]));
        }
    }
    return t;
}

// The same `before` for both sides.
inline Turns TakeTurns(const std::function<void()>& ours, const std::function<void()>& peer,
                       const std::function<void()>& before = [] {}) {
    return TakeTurns(ours, peer, before, before);
}

// One side alone (its peer is timed in another process): untimed run first.
inline std::vector<double> TimeRuns(const std::function<void()>& work) {
    work();
    std::vector<double> runs;
    for (int i = 0; i < kTableRuns; ++i) runs.push_back(MillisecondsOf(work));
    return runs;
}

// Field separators never appear inside a field.
inline std::string TableField(std::string s) {
    std::replace(s.begin(), s.end(), '|', '/');
    std::replace(s.begin(), s.end(), '\n', ' ');
    return s;
}

inline void TableRow(const std::string& group, const std::string& what, const std::string& peer, const Turns& t,
                     const std::string& note = "") {
    const Spread o = t.Ours(), p = t.Peer(), r = t.Ratio();
    std::printf("TABLE|%s|%s|%.3f|%.3f|%s|%.3f|%.3f|%.3f|%.3f|%s\n", TableField(group).c_str(),
                TableField(what).c_str(), o.min, o.max, TableField(peer).c_str(), p.min, p.max, r.min, r.max,
                TableField(note).c_str());
    std::fflush(stdout);
}
