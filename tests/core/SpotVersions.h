#pragma once

#include <vector>

#include "spot/PairingGrid.h"
#include "spot/SpotMatcher.h"

namespace spotversions {

// The comparison's vector versions this processor runs: plain, AVX2 and AVX-512 where it has them.
inline std::vector<PairingGrid::Version> available()
{
    std::vector<PairingGrid::Version> out;
    for (const PairingGrid::Version version :
         {PairingGrid::Version::Plain, PairingGrid::Version::Avx2, PairingGrid::Version::Avx512}) {
        if (SpotMatcher::useVersion(version))
            out.push_back(version);
    }
    SpotMatcher::useVersion(PairingGrid::Version::Chosen);
    return out;
}

inline const char* nameOf(PairingGrid::Version version)
{
    switch (version) {
    case PairingGrid::Version::Plain:
        return "plain";
    case PairingGrid::Version::Avx2:
        return "AVX2";
    case PairingGrid::Version::Avx512:
        return "AVX-512";
    default:
        return "chosen";
    }
}

// Runs the comparison in one version for as long as it lives, then in the chosen one again.
class Using
{
public:
    explicit Using(PairingGrid::Version version) { SpotMatcher::useVersion(version); }
    ~Using() { SpotMatcher::useVersion(PairingGrid::Version::Chosen); }
    Using(const Using&) = delete;
    Using& operator=(const Using&) = delete;
};

} // namespace spotversions
