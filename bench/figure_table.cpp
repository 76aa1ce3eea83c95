// The figure registry and the reporter that turns median runs into table lines.
#include "bench/figure_table.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <set>

#include <unistd.h>
#include <vector>

namespace plumvane {

namespace {

// Built on first call, because addFigure runs from static initialisers in other source files, and
// their order relative to this file's own globals is unspecified.
std::map<std::string, Figure>& figures() {
    static std::map<std::string, Figure> registry;
    return registry;
}

// The key figureFailed sets and lineFor looks up; both sides must use the same one.
constexpr const char* failedCounter = "failed";

struct TableLine {
    std::string figure, value, goal, met;
};

std::string formatNumber(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// A ratio is written closed up and other units after a space: "3.0" becomes "3.0x" or "3.0 ms".
std::string withUnit(const std::string& number, const std::string& unit) {
    if (unit.empty()) return number;
    if (unit == "x") return number + "x";
    return number + " " + unit;
}

std::string goalText(const Figure& figure) {
    if (figure.reference) return "none";
    return std::string(figure.higherIsBetter ? ">= " : "<= ") +
           withUnit(formatNumber(figure.goal, figure.decimals), figure.unit);
}

std::string metText(const Figure& figure, bool met) {
    if (figure.reference) return "reference";
    return met ? "yes" : "NO";
}

TableLine measuredLine(const Figure& figure, double value) {
    // The unrounded value is compared, so the printed number can look like the goal and still miss
    // it: 50.04 ms against a goal of 50 prints as "50.0 ms" with "NO".
    const bool met = figure.higherIsBetter ? value >= figure.goal : value <= figure.goal;
    return {figure.label, withUnit(formatNumber(value, figure.decimals), figure.unit),
            goalText(figure), metText(figure, met)};
}

TableLine unmeasuredLine(const Figure& figure, const std::string& why) {
    // Passing false makes a figure without a value count as a missed goal, unless it is a
    // reference.
    return {figure.label, "not measured: " + why, goalText(figure), metText(figure, false)};
}

// The console output of Google Benchmark, and every repetition of every figure, kept until all
// have run. The median is taken here rather than from Google Benchmark's aggregates, which it
// only computes for two or more repetitions, and a figure with any failed run is not measured.
class FigureReporter : public benchmark::ConsoleReporter {
public:
    FigureReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // With repetitions, Google Benchmark also reports aggregates such as mean and standard
            // deviation; counting those as values would distort the median.
            if (run.run_type != Run::RT_Iteration) continue;
            // The function name leaves out suffixes such as "/repeats:5" or "/real_time", so it
            // equals the key given to addFigure.
            const std::string& name = run.run_name.function_name;
            // Benchmarks registered without a figure, like the feed diagnostics, appear on the
            // console only.
            if (figures().count(name) == 0) continue;
            // This test must come before the next statement, which creates the entry. The separate
            // list keeps the table in running order, since the map sorts by name.
            if (!runs_.count(name)) order_.push_back(name);
            runs_[name].push_back(run);
        }
    }

    std::vector<TableLine> lines() const {
        std::vector<TableLine> lines;
        for (const std::string& name : order_)
            lines.push_back(lineFor(figures().at(name), runs_.at(name)));
        return lines;
    }

private:
    static TableLine lineFor(const Figure& figure, const std::vector<Run>& runs) {
        std::vector<double> values;
        for (const Run& run : runs) {
            if (run.error_occurred) return unmeasuredLine(figure, run.error_message);
            // A run marked by figureFailed ends normally with error_occurred unset, so the counter
            // identifies it and the label carries the reason.
            const auto failed = run.counters.find(failedCounter);
            if (failed != run.counters.end() && failed->second.value != 0)
                return unmeasuredLine(figure, run.report_label);
            values.push_back(figure.value(run));
        }
        std::sort(values.begin(), values.end());
        const std::size_t n = values.size();
        // Five values give the third smallest; four give the mean of the second and third. There
        // is at least one value, since lines() passes only names that were stored together with a
        // run; with none, n / 2 - 1 would wrap around.
        const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
        return measuredLine(figure, median);
    }

    std::vector<std::string> order_;
    std::map<std::string, std::vector<Run>> runs_;
};

void printTable(const std::vector<TableLine>& lines, std::ostream& out) {
    // Starts from the heading lengths, so the unsigned subtractions in row cannot wrap for the
    // headings either. The fourth width is never used, as the last column needs no padding.
    std::size_t widths[4] = {6, 5, 4, 3};
    for (const TableLine& l : lines) {
        widths[0] = std::max(widths[0], l.figure.size());
        widths[1] = std::max(widths[1], l.value.size());
        widths[2] = std::max(widths[2], l.goal.size());
    }
    auto row = [&](const std::string& a, const std::string& b, const std::string& c,
                   const std::string& d) {
        out << a << std::string(widths[0] - a.size() + 2, ' ') << b
            << std::string(widths[1] - b.size() + 2, ' ') << c
            << std::string(widths[2] - c.size() + 2, ' ') << d << '\n';
    };
    row("figure", "value", "goal", "met");
    for (const TableLine& l : lines) row(l.figure, l.value, l.goal, l.met);
}

}  // namespace

// A bytes_per_second of 250,000,000 reads as 250. A run without the counter reads as 0.
std::function<double(const BenchmarkRun&)> millionsPerSecond(std::string counter) {
    return [counter](const BenchmarkRun& run) {
        const auto found = run.counters.find(counter);
        return found == run.counters.end() ? 0.0 : found->second.value / 1e6;
    };
}

std::function<double(const BenchmarkRun&)> counterValue(std::string counter) {
    return [counter](const BenchmarkRun& run) {
        const auto found = run.counters.find(counter);
        return found == run.counters.end() ? 0.0 : found->second.value;
    };
}

namespace {
// Each benchmark reports time in the unit it was registered with, so the reading is converted
// before it meets a goal in milliseconds: 2 s becomes 2000.
double toMilliseconds(double time, benchmark::TimeUnit unit) {
    switch (unit) {
        case benchmark::kNanosecond: return time / 1e6;
        case benchmark::kMicrosecond: return time / 1e3;
        case benchmark::kMillisecond: return time;
        case benchmark::kSecond: return time * 1e3;
    }
    return time;
}
}  // namespace

std::function<double(const BenchmarkRun&)> cpuMilliseconds() {
    return [](const BenchmarkRun& run) {
        // The adjusted time is already divided by the iteration count.
        return toMilliseconds(run.GetAdjustedCPUTime(), run.time_unit);
    };
}

std::function<double(const BenchmarkRun&)> realMilliseconds() {
    return [](const BenchmarkRun& run) {
        return toMilliseconds(run.GetAdjustedRealTime(), run.time_unit);
    };
}

void figureFailed(benchmark::State& state, const std::string& why) {
    state.counters[failedCounter] = 1;
    // A later SetLabel in the same run would replace the reason shown in the table.
    state.SetLabel(why);
}

int figureRepetitions() {
    const char* text = std::getenv("PLUMVANE_BENCH_REPETITIONS");
    // Unset, non-numeric, zero and negative settings all end up as 5, because atoi gives 0 for
    // text that is not a number.
    const int n = text ? std::atoi(text) : 0;
    return n >= 1 ? n : 5;
}

benchmark::internal::Benchmark* addFigure(const std::string& name,
                                          Figure figure,
                                          std::function<void(benchmark::State&)> body) {
    // Names must be unique: a second registration replaces the first figure, yet both benchmarks
    // would run and pool their values under the one name.
    figures()[name] = std::move(figure);
    return benchmark::RegisterBenchmark(name.c_str(), std::move(body))
        ->Repetitions(figureRepetitions());
}

int runFigures(int argc, char** argv) {
    // Initialize removes the flags it knows from argv, so whatever remains for the next check is a
    // mistake on the command line.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    FigureReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::cout << '\n';
    printTable(reporter.lines(), std::cout);
    // Tab-separated and without a heading row, so lines appended by several programs form one
    // uniform list.
    if (const char* path = std::getenv("PLUMVANE_BENCH_TABLE")) {
        std::ofstream table(path, std::ios::app);
        for (const TableLine& l : reporter.lines())
            table << l.figure << '\t' << l.value << '\t' << l.goal << '\t' << l.met << '\n';
    }
    // A missed or unmeasured figure shows only in the table; it does not change the exit status.
    return 0;
}

}  // namespace plumvane
