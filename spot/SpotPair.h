#pragma once

// One accepted pairing of a transformed repository spot with a capture spot.
struct SpotPair
{
    int i = -1;         // spot of the transformed repository sample
    int j = -1;         // spot of the capture
    double dist = -1e9; // Euclidean distance, pixels
};
