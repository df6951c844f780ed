#pragma once

#include <string>

#include <benchmark/benchmark.h>
#include <opencv2/core/utility.hpp>

// The widest vector instructions OpenCV dispatches to on this processor, for the benchmarks'
// context: figures from an AVX-512 machine say little of an AVX2 laptop.
inline std::string vectorWidth()
{
    if (cv::checkHardwareSupport(CV_CPU_AVX512_SKX))
        return "AVX-512 (512-bit)";
    if (cv::checkHardwareSupport(CV_CPU_AVX2))
        return "AVX2 (256-bit)";
    if (cv::checkHardwareSupport(CV_CPU_SSE4_2))
        return "SSE4.2 (128-bit)";
    if (cv::checkHardwareSupport(CV_CPU_NEON))
        return "NEON (128-bit)";
    return "none";
}

// A benchmark program's main: the vector width in its context, then every benchmark asked for.
inline int runNamingVectorWidth(int argc, char** argv)
{
    benchmark::AddCustomContext("vector_width", vectorWidth());
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
