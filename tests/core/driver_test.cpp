// plumvane-dump as a program: operations in order, the dump alone on standard output, and bad
// usage answered with one line on standard error and status 2.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace plumvane {
namespace {

// Runs the built plumvane-dump as a child process and checks its exit status and the bytes of its
// two output streams. The fixture finds the program through PLUMVANE_BIN, skips the test if it is
// absent, and otherwise makes a temporary directory. run() writes the input there, forks,
// redirects the child's descriptors, waits, and reads both output files into a DriverRun. Runs in
// one test reuse the same file names, so results are kept as strings.
struct DriverRun {
    int status = -1;
    std::string out;
    std::string err;
};

// A file that cannot be opened reads as an empty string, so callers cannot tell a missing file
// from an empty one.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

class Driver : public testing::Test {
protected:
    void SetUp() override {
        const char* bin = std::getenv("PLUMVANE_BIN");
        driver_ = std::filesystem::path(bin ? bin : "") / "plumvane-dump";
        // The test for null is needed besides the existence check: without a directory the path is
        // relative and could match a file in the working directory. Skipping leaves dir_ empty,
        // which TearDown checks because it still runs.
        if (!bin || !std::filesystem::exists(driver_))
            GTEST_SKIP() << "plumvane-dump is not built here (a core-only build)";
        // The process id keeps test processes running at the same time out of each other's files.
        dir_ = std::filesystem::temp_directory_path() /
               ("plumvane-driver-test-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
    }

    std::filesystem::path file(const std::string& name, std::string_view bytes) {
        const std::filesystem::path path = dir_ / name;
        // The temporary stream closes at the end of this statement, so the bytes are on file
        // before a child opens the path.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    // Runs the driver with `input` on standard input and the outputs captured in files.
    DriverRun run(std::vector<std::string> arguments, std::string_view input = "") {
        const auto in = file("stdin", input), out = dir_ / "stdout", err = dir_ / "stderr";
        std::string program = driver_.string();
        // argv borrows the buffers of program and arguments, so neither may change before execv.
        // The closing null pointer marks the end of the list.
        std::vector<char*> argv{program.data()};
        for (std::string& a : arguments) argv.push_back(a.data());
        argv.push_back(nullptr);
        const pid_t pid = fork();
        if (pid == 0) {
            const auto redirect = [](const std::filesystem::path& path, int fd, int flags) {
                const int opened = open(path.c_str(), flags, 0600);
                // _exit leaves without running the exit handlers or flushing the stdio buffers
                // copied from the parent. Statuses 126 and 127 tell a failed redirection from a
                // failed exec.
                if (opened < 0 || dup2(opened, fd) < 0) _exit(126);
                close(opened);
            };
            redirect(in, 0, O_RDONLY);
            redirect(out, 1, O_WRONLY | O_CREAT | O_TRUNC);
            redirect(err, 2, O_WRONLY | O_CREAT | O_TRUNC);
            execv(argv[0], argv.data());
            _exit(127);
        }
        DriverRun result;
        int status = 0;
        // Waiting comes before reading, so the output is complete. A failed fork or a child ended
        // by a signal leaves the status at -1.
        if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
            result.status = WEXITSTATUS(status);
        result.out = readFile(out);
        result.err = readFile(err);
        return result;
    }

    std::filesystem::path driver_;
    std::filesystem::path dir_;
};

TEST_F(Driver, TextDumpAfterOperationsInOrder) {
    // Three lines on two rows push "one" into the history, which --history prints first.
    const DriverRun r =
        run({"--size", "5x2", "--text", "one\\r\\ntwo\\r\\n", "--text", "six", "--history"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "one\ntwo\nsix\n");
    EXPECT_EQ(r.err, "");
}

TEST_F(Driver, FeedGivesTheSameScreenInEveryChunkSize) {
    const std::string bytes =
        "\x1b[31mred\x1b[0m \xe2\x82\xac\r\n\x1b]0;title\x07wrapping text over the edge\x1b[2;3H";
    const auto path = file("input.bin", bytes);
    const DriverRun whole = run({"--size", "10x3", "--format", "json", "--feed", path});
    ASSERT_EQ(whole.status, 0) << whole.err;
    // Cuts after every 1, 2 or 7 bytes all fall at offset 14, between the first and second bytes
    // of the euro sign.
    for (const char* chunk : {"1", "2", "7"}) {
        const DriverRun cut =
            run({"--size=10x3", "--chunk", chunk, "--format=json", "--feed", path});
        EXPECT_EQ(cut.out, whole.out) << "chunk " << chunk;
    }
    const DriverRun piped = run({"--size", "10x3", "--format", "json", "--feed", "-"}, bytes);
    EXPECT_EQ(piped.out, whole.out);
    EXPECT_NE(whole.out.find("\"text\":\"red \u20ac\""), std::string::npos) << whole.out;
}

TEST_F(Driver, JsonCellsListEveryCell) {
    const DriverRun r = run({"--size", "3x1", "--format", "json", "--cells", "--text", "a\\u{e9}"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\"cells\":[\"a\",\"\u00e9\",\" \"]"), std::string::npos) << r.out;
}

TEST_F(Driver, BadUsageIsOneLineAndStatus2) {
    const std::vector<std::vector<std::string>> bad = {
        {"--bogus"},
        {"--size", "0x5"},
        {"--size", "80x"},
        {"--size", "80x24x2"},
        {"--size", "70000x10"},
        {"--size"},
        {"--chunk", "0"},
        {"--chunk", "-3"},
        {"--format", "xml"},
        {"--text", "\\q"},
        {"--history=yes"},
        {"stray"},
        {"--feed", "/nonexistent/plumvane/input"},
    };
    for (const auto& arguments : bad) {
        const DriverRun r = run(arguments);
        EXPECT_EQ(r.status, 2) << arguments[0];
        EXPECT_EQ(r.out, "") << arguments[0];
        // With empty output the next check would pass by accident: find gives npos, and size() - 1
        // wraps round to the same value.
        ASSERT_FALSE(r.err.empty()) << arguments[0];
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    }
}

}  // namespace
}  // namespace plumvane
