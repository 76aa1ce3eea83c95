// The figures of the benchmark table. A benchmark that stands for a figure is registered here
// with its label, the way its value is read from the median of its repetitions, and its goal;
// the shared main runs the benchmarks and reports each figure as one line of the table.
#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <string>

namespace plumvane {

using BenchmarkRun = benchmark::BenchmarkReporter::Run;

struct Figure {
    std::string label;  // what was measured, as the table shows it
    std::string unit;
    double goal = 0;
    bool higherIsBetter = true;
    std::function<double(const BenchmarkRun&)> value;  // read from the median run
    int decimals = 1;
    // Measured only for comparison with another figure (as the bare reader is for the cats):
    // it has no goal, and the table says so instead of met or not.
    bool reference = false;
};

// Value readers for the usual cases.
// A rate counter (bytes_per_second and the like) in millions per second.
std::function<double(const BenchmarkRun&)> millionsPerSecond(std::string counter);
// A counter as it stands.
std::function<double(const BenchmarkRun&)> counterValue(std::string counter);
// Processor or wall-clock time of one iteration, in milliseconds.
std::function<double(const BenchmarkRun&)> cpuMilliseconds();
std::function<double(const BenchmarkRun&)> realMilliseconds();

// Registers `body` as a benchmark named `name` that reports `figure`. It runs
// figureRepetitions() times (unless the caller sets another count); the figure is the median.
benchmark::internal::Benchmark* addFigure(const std::string& name,
                                          Figure figure,
                                          std::function<void(benchmark::State&)> body);

// Marks the current run as failed, so the figure shows as not measured with `why`. Use it
// instead of SkipWithError inside the benchmark loop: Google Benchmark stops the whole program
// when only some repetitions of a benchmark were skipped.
void figureFailed(benchmark::State& state, const std::string& why);

// How many repetitions each figure takes its median from: PLUMVANE_BENCH_REPETITIONS, default 5.
int figureRepetitions();

// The main of every benchmark program: runs the benchmarks (Google Benchmark's flags apply),
// prints their table, and appends its lines to the file named by PLUMVANE_BENCH_TABLE when set,
// where run-benchmarks collects the table of every program.
int runFigures(int argc, char** argv);

}  // namespace plumvane
