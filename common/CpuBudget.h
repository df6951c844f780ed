#pragma once

#include <string>

// How many cores this process may really use: the processors of its affinity mask (taskset,
// a container's cpuset), capped by the CPU quota of its control group (a container's or a shared
// workstation's limit). std::thread::hardware_concurrency() counts every core of the machine, so
// a search pinned to two cores would start a thread for each of them and have them wait on one
// another.
class CpuBudget
{
public:
    CpuBudget() = delete;

    // Measured once for the process; at least 1.
    static int cores();
    // Measured now.
    static int measure();
    // The whole cores a quota grants, rounded up: cgroup v2's cpu.max line ("200000 100000" is
    // two) or v1's quota and period in microseconds; 0 when there is no quota ("max", -1) or
    // the text is not one.
    static int quotaCores(const std::string& cpuMax);
    static int quotaCores(long long quota, long long period);
};
