// The whole-window figures, run under Xvfb: `cat` of a 64 MiB workload in the real window
// against the same cat through the bare pseudo-terminal reader, start-up to the first frame
// drawn, and the application's resident memory with 10^6 rows of history, beside that of an
// empty Qt OpenGL window.
//
// Every run gets the same script as its program (as the window's shell, or as the reader's
// command). The script times its own cat, so both sides measure the same thing: how long the
// writer takes to push the workload through a pseudo-terminal whose other end is drained by
// plumvane or by the bare reader.
#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "bench/child_process.h"
#include "bench/figure_table.h"
#include "bench/frame_probe.h"
#include "bench/screen_loading.h"

namespace plumvane {

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr std::size_t catBytes = std::size_t{64} << 20;
// The window a new terminal opens with, in cells (80 columns, about 25 rows).
constexpr ScreenSize windowCells{80, 25};
constexpr std::int64_t historyRows = 1'000'000;

const char catScript[] = R"(#!/bin/bash
# One timed cat of the workload, from inside the pseudo-terminal.
export LC_ALL=C
start=$EPOCHREALTIME
cat "$PLUMVANE_BENCH_WORKLOAD"
end=$EPOCHREALTIME
echo "$start $end" > "$PLUMVANE_BENCH_RESULT"
)";

const char idleScript[] = "#!/bin/sh\nexec sleep 600\n";

// Reports the terminal's size, waits for the history file, prints it, then stays.
const char historyScript[] = R"(#!/bin/bash
stty size > "$PLUMVANE_BENCH_DIR/size.part" && mv "$PLUMVANE_BENCH_DIR/size.part" "$PLUMVANE_BENCH_DIR/size"
while [ ! -e "$PLUMVANE_BENCH_DIR/go" ]; do sleep 0.02; done
cat "$PLUMVANE_BENCH_DIR/history"
touch "$PLUMVANE_BENCH_DIR/done"
exec sleep 600
)";

// One scratch directory for the whole program: the scripts, the workload of the figure being
// run, and one home directory that every launch shares, so caches (fonts, shaders) are warm
// after the first launch, as on a user's machine. Settings start empty.
struct Scratch {
    ScratchDirectory directory;
    fs::path home = directory.path() / "home";
    fs::path log;  // the programs write where this one does
    fs::path catWriter = directory.path() / "cat-writer";
    fs::path idle = directory.path() / "idle";
    fs::path historyWriter = directory.path() / "history-writer";
    fs::path workload = directory.path() / "workload";
    std::optional<Workload> workloadKind;

    Scratch() {
        fs::create_directories(home / ".config");
        writeScript(catWriter, catScript);
        writeScript(idle, idleScript);
        writeScript(historyWriter, historyScript);
    }

    Environment environment(const fs::path& shell) const {
        return {{"HOME", home.string()},
                {"XDG_CONFIG_HOME", (home / ".config").string()},
                {"SHELL", shell.string()},
                {"PLUMVANE_BENCH_DIR", directory.path().string()},
                {"PLUMVANE_BENCH_WORKLOAD", workload.string()},
                {"PLUMVANE_BENCH_RESULT", (directory.path() / "result").string()}};
    }

    // Only one workload file exists at a time: the figures run one after another.
    void prepareWorkload(Workload kind) {
        if (workloadKind == kind) return;
        std::ofstream(workload, std::ios::binary)
            << generateWorkload(kind, catBytes, windowCells, /*seed=*/3);
        workloadKind = kind;
    }
};

Scratch& scratch() {
    static Scratch instance;
    return instance;
}

std::optional<std::string> missingPrograms() {
    if (!fs::exists(PLUMVANE_APP_PATH)) return std::string("plumvane was not built");
    if (!fs::exists(PLUMVANE_PTY_READER_PATH)) return std::string("pty-reader was not built");
    return std::nullopt;
}

// The seconds the script's cat took, or none when the run failed.
std::optional<double> timedCat(const std::vector<std::string>& command, const fs::path& shell) {
    Scratch& s = scratch();
    const fs::path result = s.directory.path() / "result";
    fs::remove(result);
    ChildProcess child(command, s.environment(shell), s.log);
    if (!child.wait(300s)) return std::nullopt;
    std::ifstream in(result);
    double start = 0, end = 0;
    if (!(in >> start >> end) || end < start) return std::nullopt;
    return end - start;
}

// One repetition: several pairs of cats, the two sides alternating which goes first, so that
// drift in the machine's load favours neither; the ratio is of the summed times. A cat through
// a pseudo-terminal varies by half its time from run to run with where the kernel schedules its
// work, so one pair alone says little.
constexpr int catPairsPerRun = 5;

void windowCat(benchmark::State& state, Workload workload) {
    const auto missing = missingPrograms();
    Scratch& s = scratch();
    if (!missing) s.prepareWorkload(workload);
    static int runs = 0;
    for (auto _ : state) {
        if (missing) {
            figureFailed(state, *missing);
            continue;
        }
        double bare = 0, window = 0;
        bool failed = false;
        for (int pair = 0; pair < catPairsPerRun && !failed; ++pair) {
            const bool bareFirst = runs++ % 2 == 0;
            for (int side = 0; side < 2 && !failed; ++side) {
                const bool isBare = (side == 0) == bareFirst;
                const std::optional<double> seconds =
                    isBare ? timedCat({PLUMVANE_PTY_READER_PATH, s.catWriter.string()}, s.catWriter)
                           : timedCat({PLUMVANE_APP_PATH}, s.catWriter);
                failed = !seconds;
                (isBare ? bare : window) += seconds.value_or(0);
            }
        }
        if (failed) {
            figureFailed(state, "a cat run failed (program output in bench-window.log)");
            continue;
        }
        state.SetIterationTime(window / catPairsPerRun);
        state.counters["bare_s"] = bare / catPairsPerRun;
        state.counters["window_s"] = window / catPairsPerRun;
        state.counters["ratio"] = window / bare;
    }
}

void startup(benchmark::State& state) {
    const auto missing = missingPrograms();
    // One connection to the display for every run.
    static const std::unique_ptr<FrameProbe> probe = FrameProbe::open();
    Scratch& s = scratch();
    for (auto _ : state) {
        if (missing || !probe) {
            figureFailed(state, missing ? *missing : "no X display (run it under xvfb-run)");
            continue;
        }
        const auto launched = std::chrono::steady_clock::now();
        ChildProcess app({PLUMVANE_APP_PATH}, s.environment(s.idle), s.log);
        const bool drawn = waitUntil([&] { return probe->frameShown(app.pid()); }, 20s, 500us);
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - launched;
        if (!drawn) {
            figureFailed(state, "no terminal frame appeared within 20 s");
            continue;
        }
        state.SetIterationTime(elapsed.count());
    }
}

// The bytes that leave `size` with historyRows rows archived, as the window sees them: the
// pseudo-terminal turns each LF into CR LF on the way.
std::string historyFor(ScreenSize size) {
    TerminalScreen screen(size.columns, size.rows);
    WorkloadGenerator generator(Workload::ascii, size, /*seed=*/5);
    std::string bytes, unit, translated;
    while (screen.historyCount() < historyRows) {
        unit.clear();
        generator.appendUnit(unit);
        bytes += unit;
        translated.clear();
        for (const char c : unit) {
            if (c == '\n') translated += '\r';
            translated += c;
        }
        screen.feed(translated);
    }
    return bytes;
}

// Reads `program`'s resident memory once its last output has been read and drawn.
void recordSettledResident(benchmark::State& state, const ChildProcess& program) {
    // The last chunks are still being read and drawn when cat returns.
    std::this_thread::sleep_for(1500ms);
    const std::optional<double> resident = residentBytes(program.pid());
    if (!resident) {
        figureFailed(state, "cannot read the resident memory");
        return;
    }
    state.SetIterationTime(1);
    state.counters["resident_mb"] = *resident / 1e6;
}

void residentMemory(benchmark::State& state) {
    const auto missing = missingPrograms();
    Scratch& s = scratch();
    const fs::path dir = s.directory.path();
    static std::map<std::pair<std::int64_t, std::int64_t>, std::string> histories;
    for (auto _ : state) {
        if (missing) {
            figureFailed(state, *missing);
            continue;
        }
        for (const char* name : {"size", "go", "done"}) fs::remove(dir / name);
        ChildProcess app({PLUMVANE_APP_PATH}, s.environment(s.historyWriter), s.log);
        if (!waitUntil([&] { return fs::exists(dir / "size"); }, 20s, 1ms)) {
            figureFailed(state, "the terminal's shell did not start");
            continue;
        }
        ScreenSize size;
        std::ifstream(dir / "size") >> size.rows >> size.columns;
        std::string& history = histories[{size.columns, size.rows}];
        if (history.empty()) history = historyFor(size);
        std::ofstream(dir / "history", std::ios::binary) << history;
        std::ofstream(dir / "go").put('\n');
        if (!waitUntil([&] { return fs::exists(dir / "done"); }, 300s, 10ms)) {
            figureFailed(state, "the history did not finish printing");
            continue;
        }
        recordSettledResident(state, app);
    }
}

// The empty window, measured the same way once its first frame is shown.
void residentFloor(benchmark::State& state) {
    static const std::unique_ptr<FrameProbe> probe = FrameProbe::open();
    Scratch& s = scratch();
    for (auto _ : state) {
        if (!fs::exists(PLUMVANE_EMPTY_WINDOW_PATH) || !probe) {
            figureFailed(state, probe ? "empty-gl-window was not built" : "no X display");
            continue;
        }
        ChildProcess window({PLUMVANE_EMPTY_WINDOW_PATH}, s.environment(s.idle), s.log);
        if (!waitUntil([&] { return probe->frameShown(window.pid()); }, 20s, 1ms)) {
            figureFailed(state, "the empty window showed no frame within 20 s");
            continue;
        }
        recordSettledResident(state, window);
    }
}

const bool registered = [] {
    for (const Workload workload : throughputWorkloads) {
        const std::string name(workloadName(workload));
        addFigure("window/cat/" + name,
                  Figure{"window cat 64 MiB " + name + " / bare pty reader", "x", 1.1, false,
                         counterValue("ratio"), 2},
                  [=](benchmark::State& state) { windowCat(state, workload); })
            ->Iterations(1)
            ->Repetitions(5)  // ten cats of 64 MiB each: the longest figures by far
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    addFigure("window/startup",
              Figure{"start-up to first frame", "ms", 300, false, realMilliseconds(), 0}, startup)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    addFigure("window/resident",
              Figure{"resident memory, 10^6 rows of ascii history", "MB", 160, false,
                     counterValue("resident_mb")},
              residentMemory)
        ->Iterations(1)
        ->Repetitions(3)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    Figure floor{"resident memory of an empty Qt OpenGL window", "MB", 0, false,
                 counterValue("resident_mb")};
    floor.reference = true;
    addFigure("window/resident-floor", std::move(floor), residentFloor)
        ->Iterations(1)
        ->Repetitions(3)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    return true;
}();

}  // namespace

}  // namespace plumvane
