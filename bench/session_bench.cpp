// Throughput of a session's output path: a shell writes a workload through the pseudo-terminal,
// the session reads it in chunks of at most 64 KiB, and each chunk is fed to a screen as the
// terminal view does. The same without the screen shows what the pseudo-terminal and the event
// loop alone allow. Wall-clock time: most of the work is the kernel's and the child's.
#include <unistd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "bench/figure_table.h"
#include "bench/workload.h"
#include "core/terminal_screen.h"
#include "session/shell_session.h"

namespace plumvane {

namespace {

// 16 MiB per run: a few hundred reads, long enough that spawning the shell is lost in the noise.
constexpr std::size_t streamBytes = std::size_t{16} << 20;
constexpr ScreenSize screenSize{80, 24};

// The workload in a file and a shell script that writes it raw (no CR LF mapping, so the byte
// count is exact) and exits after one input byte, once everything has been read.
struct Stream {
    std::string directory;
    std::string shell;
    std::size_t bytes = 0;
};

const Stream& stream() {
    static const Stream made = [] {
        std::string directory = std::filesystem::temp_directory_path() / "plumvane-bench-XXXXXX";
        if (mkdtemp(directory.data()) == nullptr) std::abort();
        const std::string data = directory + "/workload";
        const std::string text = generateWorkload(Workload::ascii, streamBytes, screenSize);
        std::ofstream(data, std::ios::binary) << text;
        const std::string shell = directory + "/writer";
        std::ofstream(shell) << "#!/bin/sh\nstty raw -echo\ncat '" << data
                             << "'\nhead -c 1 >/dev/null\n";
        std::filesystem::permissions(shell, std::filesystem::perms::owner_all);
        std::atexit([] { std::filesystem::remove_all(stream().directory); });
        return Stream{directory, shell, text.size()};
    }();
    return made;
}

bool runLoopUntil(const std::function<bool()>& done) {
    QTimer tick;
    tick.start(10);
    const QDeadlineTimer deadline(60000);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

void sessionOutput(benchmark::State& state, bool feedScreen) {
    const Stream& source = stream();
    for (auto _ : state) {
        TerminalScreen screen(screenSize.columns, screenSize.rows);
        std::size_t received = 0;
        bool exited = false;
        auto created = ShellSession::create(
            source.shell, screenSize.columns, screenSize.rows,
            [&](std::span<const std::uint8_t> bytes) {
                received += bytes.size();
                if (feedScreen) screen.feed(bytes);
            },
            [&] { exited = true; });
        if (!created) {
            figureFailed(state, "cannot start the writer: " + created.error().description());
            continue;
        }
        auto session = std::move(*created);
        if (!runLoopUntil([&] { return received >= source.bytes; })) {
            figureFailed(state, "the writer's output did not arrive");
            continue;
        }
        session->send("x");
        runLoopUntil([&] { return exited; });
        benchmark::DoNotOptimize(screen.row);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * source.bytes));
}

const bool registered = [] {
    addFigure("session/output/ascii/80x24",
              Figure{"session output into feed ascii 80x24", "MB/s", 20, true,
                     millionsPerSecond("bytes_per_second")},
              [](benchmark::State& state) { sessionOutput(state, true); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    addFigure(
        "session/output/discarded",
        Figure{"session output, not fed", "MB/s", 40, true, millionsPerSecond("bytes_per_second")},
        [](benchmark::State& state) { sessionOutput(state, false); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    return true;
}();

}  // namespace

}  // namespace plumvane
