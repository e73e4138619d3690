// Shared by bind_bench and glew_bench: the names a binding asks, kept in a file between
// processes, and the timing of a binding against its floor, as wall time and as the calling
// thread's CPU time (which leaves out the waits for a core on a loaded machine, and for the X
// server).
#pragma once

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace bindtiming {

struct Sample {
    double wall;  // microseconds
    double cpu;
};

inline double Microseconds(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return now.tv_sec * 1e6 + now.tv_nsec / 1e3;
}

inline Sample Time(void (*work)()) {
    const double wall = Microseconds(CLOCK_MONOTONIC);
    const double cpu = Microseconds(CLOCK_THREAD_CPUTIME_ID);
    work();
    return {Microseconds(CLOCK_MONOTONIC) - wall, Microseconds(CLOCK_THREAD_CPUTIME_ID) - cpu};
}

// The first call of a process, which is what start-up pays.
inline void PrintFirstCall(void (*work)()) {
    const Sample s = Time(work);
    std::printf("cold-us %.1f cpu-us %.1f\n", s.wall, s.cpu);
}

inline double Median(std::vector<double> values) {
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

// Repeated calls: work and floor one after the other, rounds times, the first of the pair
// alternating, so that a change of the machine's load falls on both alike. Prints the median
// times of each and the median of the rounds' ratios, in wall and in thread CPU time.
inline void PrintPairs(int rounds, void (*work)(), void (*floor)()) {
    std::vector<double> wall[2], cpu[2], wallRatio, cpuRatio;
    for (int i = 0; i < rounds; ++i) {
        Sample s[2];
        if (i % 2 == 0) {
            s[0] = Time(work);
            s[1] = Time(floor);
        } else {
            s[1] = Time(floor);
            s[0] = Time(work);
        }
        for (int k = 0; k < 2; ++k) {
            wall[k].push_back(s[k].wall);
            cpu[k].push_back(s[k].cpu);
        }
        wallRatio.push_back(s[0].wall / s[1].wall);
        cpuRatio.push_back(s[0].cpu / s[1].cpu);
    }
    std::printf("pairs %d wall-us %.1f %.1f ratio %.4f cpu-us %.1f %.1f ratio %.4f\n", rounds,
                Median(wall[0]), Median(wall[1]), Median(wallRatio), Median(cpu[0]), Median(cpu[1]),
                Median(cpuRatio));
}

inline std::vector<std::string> ReadNames(const char* path) {
    std::vector<std::string> names;
    std::ifstream in(path);
    for (std::string name; std::getline(in, name);) names.push_back(name);
    return names;
}

inline bool WriteNames(const char* path, const std::vector<std::string>& names) {
    std::ofstream out(path);
    for (const std::string& name : names) out << name << '\n';
    return bool(out);
}

}  // namespace bindtiming
