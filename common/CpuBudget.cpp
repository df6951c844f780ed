#include "common/CpuBudget.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include <sched.h>

namespace {

std::string firstLine(const std::string& path)
{
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// The control group of this process for a controller ("" for cgroup v2's unified line).
std::string groupOf(const std::string& controller)
{
    std::ifstream in("/proc/self/cgroup");
    for (std::string line; std::getline(in, line);) {
        const std::size_t first = line.find(':');
        const std::size_t second = line.find(':', first + 1);
        if (first == std::string::npos || second == std::string::npos)
            continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        std::stringstream list(controllers);
        bool named = controller.empty() && controllers.empty();
        for (std::string c; !named && std::getline(list, c, ',');)
            named = c == controller;
        if (named)
            return line.substr(second + 1);
    }
    return {};
}

int cgroupQuota()
{
    int cores = 0;
    const auto take = [&cores](int granted) {
        if (granted > 0)
            cores = cores > 0 ? std::min(cores, granted) : granted;
    };
    const std::string unified = groupOf("");
    for (const std::string& folder : {"/sys/fs/cgroup" + unified, std::string("/sys/fs/cgroup")})
        take(CpuBudget::quotaCores(firstLine(folder + "/cpu.max")));
    const std::string v1 = groupOf("cpu");
    for (const std::string& base : {std::string("/sys/fs/cgroup/cpu"),
                                    std::string("/sys/fs/cgroup/cpu,cpuacct")}) {
        for (const std::string& folder : {base + v1, base}) {
            const std::string quota = firstLine(folder + "/cpu.cfs_quota_us");
            const std::string period = firstLine(folder + "/cpu.cfs_period_us");
            if (!quota.empty() && !period.empty())
                take(CpuBudget::quotaCores(std::atoll(quota.c_str()), std::atoll(period.c_str())));
        }
    }
    return cores;
}

} // namespace

int CpuBudget::quotaCores(long long quota, long long period)
{
    if (quota <= 0 || period <= 0)
        return 0;
    return static_cast<int>(std::min<long long>((quota + period - 1) / period, 1 << 16));
}

int CpuBudget::quotaCores(const std::string& cpuMax)
{
    std::istringstream in(cpuMax);
    std::string quota;
    long long period = 0;
    if (!(in >> quota >> period) || quota == "max")
        return 0;
    char* end = nullptr;
    const long long value = std::strtoll(quota.c_str(), &end, 10);
    return end && *end == '\0' ? quotaCores(value, period) : 0;
}

int CpuBudget::measure()
{
    int cores = static_cast<int>(std::thread::hardware_concurrency());
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0)
        cores = CPU_COUNT(&set);
    const int quota = cgroupQuota();
    if (quota > 0)
        cores = std::min(cores, quota);
    return std::max(cores, 1);
}

int CpuBudget::cores()
{
    static const int measured = measure();
    return measured;
}
