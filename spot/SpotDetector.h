#pragma once

#include <vector>

#include <opencv2/core.hpp>

#include "spot/Point2D.h"

// Proposes the marks of a spot-pattern capture once its three references are set: the centre of
// each spot, rosette or patch that the references' triangle (or the flank's outline) holds, at
// the sizes the references' distances imply, strongest first. Marks are the extrema of a
// scale-normalised Laplacian of Gaussian over scale and place, on the photograph's local
// contrast; answers shaped like lines (branches, the pale borders between patches) are dropped,
// and a mark answers once, at the scale of the whole mark rather than of its parts. The work is
// done on the area searched alone, reduced so that the smallest mark expected is a few pixels
// wide: its cost does not grow with the photograph.
class SpotDetector
{
public:
    // A sample needs this many spots to be saved.
    static constexpr int SpotsNeeded = 12;

    enum class Polarity
    {
        Dark, // dark spots on a lighter coat (the default)
        Light
    };

    struct Settings
    {
        Polarity polarity = Polarity::Dark;
        // How far the triangle of the references is grown about its centre, as a share of its
        // size: spots lie up to its edges and a little beyond.
        double margin = 0.10;
        // Spot radii looked for, as shares of the references' mean distance.
        double minRadius = 1.0 / 120.0;
        double maxRadius = 1.0 / 12.0;
        // The weakest blob proposed, in units of the local contrast (a spot as dark against its
        // surroundings as their own spread of grey levels scores about 1) at the middle
        // sensitivity.
        double minStrength = 0.5;
        // 0: fewer and surer; 1: more, fainter marks too. The floor above is halved or doubled
        // at the ends.
        double sensitivity = 0.5;
        // The flank, in photograph pixels, searched as well as the grown triangle when it has
        // three corners or more: a sparse flank then yields enough spots.
        std::vector<Point2D> outline;
    };

    struct Proposal
    {
        double x = 0.0; // centre, photograph pixels
        double y = 0.0;
        double radius = 0.0; // photograph pixels
        double strength = 0.0;
    };

    struct Result
    {
        std::vector<Proposal> proposals; // strongest first
        // Fewer than a sample needs: the user has to add spots, or outline the flank.
        bool tooFew = true;
    };

    // photo: the upright photograph (grey or BGR, 8-bit). No proposals when the references are
    // unset, collinear or outside the photograph.
    static Result propose(const cv::Mat& photo, const Point2D& left, const Point2D& right,
                          const Point2D& bottom, const Settings& settings);

    // The proposals of propose(), strongest first.
    static std::vector<Proposal> detect(const cv::Mat& photo, const Point2D& left,
                                        const Point2D& right, const Point2D& bottom,
                                        const Settings& settings);
    static std::vector<Proposal> detect(const cv::Mat& photo, const Point2D& left,
                                        const Point2D& right, const Point2D& bottom);
};
