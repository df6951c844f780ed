#pragma once

// A point in image pixels; both coordinates hold Point2D::Unset until the point is set.
struct Point2D
{
    static constexpr double Unset = -1000000000.0;

    double x = Unset;
    double y = Unset;

    bool isUnset() const { return x == Unset || y == Unset; }
};
