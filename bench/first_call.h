// Shared by bind_bench and glew_bench: the names a binding asks, kept in a file between
// processes, and the timing of the first call of a process, which is what start-up pays.
#pragma once

#include <time.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace firstcall {

inline double Microseconds(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return now.tv_sec * 1e6 + now.tv_nsec / 1e3;
}

// Runs work once and prints its wall time and the calling thread's CPU time: the latter leaves
// out the time the thread waited for a core on a loaded machine, and for the X server.
inline void PrintTimes(void (*work)()) {
    const double wall = Microseconds(CLOCK_MONOTONIC);
    const double cpu = Microseconds(CLOCK_THREAD_CPUTIME_ID);
    work();
    std::printf("cold-us %.1f cpu-us %.1f\n", Microseconds(CLOCK_MONOTONIC) - wall,
                Microseconds(CLOCK_THREAD_CPUTIME_ID) - cpu);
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

}  // namespace firstcall
