// plumvane-dump's history options run as a child process: resizing with a top row, the rows
// shown at a scroll offset, and the queries printed in command-line order before the dump.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace plumvane {
namespace {

// A status of -1 means no exit code was obtained: the pipe could not be made, or the child did not
// exit normally. The text is standard output alone; standard error is not captured.
struct Outcome {
    int status = -1;
    std::string out;
};

// Runs the driver with `arguments` (no shell in between, so nothing needs quoting).
Outcome runDump(const std::vector<std::string>& arguments) {
    const char* bin = std::getenv("PLUMVANE_BIN");
    const std::string program = std::string(bin ? bin : ".") + "/plumvane-dump";
    int pipe_[2];
    if (pipe(pipe_) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipe_[1], STDOUT_FILENO);
        close(pipe_[0]);
        close(pipe_[1]);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        // Reached only when execv fails. Unlike exit, _exit runs no atexit handlers and flushes no
        // stdio buffers copied from the test process, and 127 matches neither status the tests
        // expect, 0 or 2.
        _exit(127);
    }
    // While the parent holds a write end open, read never reports end of file and the loop below
    // would hang.
    close(pipe_[1]);
    Outcome outcome;
    char buffer[4096];
    // Drain the pipe before waiting: a child whose output fills the pipe blocks in write, and
    // waitpid would then never return.
    for (ssize_t n; (n = read(pipe_[0], buffer, sizeof buffer)) > 0;) outcome.out.append(buffer, n);
    close(pipe_[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
}

// An 8x3 screen holding a wrapped line "abcdefghij", then "xy" and "z"; "abcdefgh" is archived.
const std::vector<std::string> kScreen = {"--size", "8x3", "--text", "abcdefghij\\r\\nxy\\r\\nz"};

// Puts the screen's options first and the case's after them. kScreen must stay defined above
// kCases, whose initialisers call this while the file's globals are set up in order.
std::vector<std::string> with(std::vector<std::string> more) {
    std::vector<std::string> all = kScreen;
    all.insert(all.end(), more.begin(), more.end());
    return all;
}

struct OptionCase {
    std::string_view name;
    std::vector<std::string> arguments;
    std::string out;
};

// Row numbers count from the oldest archived row: 0 is "abcdefgh", 1 "ij", 2 "xy", 3 "z". At four
// columns the wrapped line becomes "abcd", "efgh", "ij", so there are five rows and the grid keeps
// the last three. Some values clamp: --visible 9 stops at the one archived row, and a start of
// -3,-1 reads from 0,0 up to and including column 2.
const OptionCase kCases[] = {
    {"queries_print_in_order_before_the_dump",
     with({"--query-width", "0", "--query-word", "1,1", "--query-text", "0,0-2,5", "--resize",
           "4x3", "--query-text", "0,0-9,9", "--query-width", "-1"}),
     "width 0 8\nword 1,0-1,1\n\"abcdefgh\\nij\\nxy\"\n\"abcd\\nefgh\\nij\\nxy\\nz\"\nwidth -1 0\n"
     "ij\nxy\nz\n"},
    {"visible_rows_instead_of_the_grid", with({"--resize", "4x3", "--visible", "1"}),
     "efgh\nij\nxy\n"},
    {"visible_far_back_shows_the_oldest_rows", with({"--visible", "9"}), "abcdefgh\nij\nxy\n"},
    {"word_past_the_text_is_the_trailing_blanks", with({"--query-word", "2,5"}),
     "word 2,2-2,7\nij\nxy\nz\n"},
    {"negative_range_start_reads_from_the_first_row", with({"--query-text", "-3,-1-0,2"}),
     "\"abc\"\nij\nxy\nz\n"},
};

// GoogleTest lists these under Tools/DumpOptions, apart from the plain DumpOptions tests below;
// one suite may not mix fixture classes.
class DumpOptions : public testing::TestWithParam<OptionCase> {};

TEST_P(DumpOptions, Output) {
    const OptionCase& c = GetParam();
    const Outcome r = runDump(c.arguments);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, c.out);
}

INSTANTIATE_TEST_SUITE_P(Tools, DumpOptions, testing::ValuesIn(kCases), [](const auto& info) {
    return std::string(info.param.name);
});

TEST(DumpOptions, JsonHasTheTopRowAndTheVisibleRows) {
    // The top row on the continuation "ij" follows its first cell to the row that now holds it.
    const Outcome anchored = runDump(with({"--resize", "4x3@1", "--format", "json"}));
    EXPECT_EQ(anchored.status, 0);
    EXPECT_NE(anchored.out.find("\n\"topRow\":2\n}"), std::string::npos) << anchored.out;
    const Outcome bottom = runDump(with({"--resize", "4x3", "--format", "json"}));
    EXPECT_NE(bottom.out.find("\"topRow\":null"), std::string::npos) << bottom.out;
    // The key is null after a resize without @ but absent without a resize.
    const Outcome plain = runDump(with({"--format", "json"}));
    EXPECT_EQ(plain.out.find("topRow"), std::string::npos);
    const Outcome visible = runDump(with({"--visible", "1", "--format", "json"}));
    EXPECT_NE(visible.out.find("\"visible\":[\n  {\"text\":\"abcdefgh\",\"width\":8,\"extent\":8,"
                               "\"wrapped\":true,"),
              std::string::npos)
        << visible.out;
}

TEST(DumpOptions, MalformedValuesAreUsageErrors) {
    // Covers a zero size, an empty or non-numeric top row, missing or surplus coordinates, and a
    // negative offset, which is refused although --query-width accepts -1.
    const std::vector<std::vector<std::string>> bad = {
        {"--resize", "0x3"},      {"--resize", "4x3@"},      {"--resize", "4x3@top"},
        {"--resize", "4"},        {"--visible", "-1"},       {"--visible", "x"},
        {"--query-width", "one"}, {"--query-word", "1"},     {"--query-word", "1,2,3"},
        {"--query-text", "1,2"},  {"--query-text", "1,2-3"}, {"--query-text", "a,b-c,d"},
    };
    for (const auto& arguments : bad) {
        const Outcome r = runDump(arguments);
        EXPECT_EQ(r.status, 2) << arguments[0] << " " << arguments[1];
        EXPECT_EQ(r.out, "") << arguments[0] << " " << arguments[1];
    }
}

}  // namespace
}  // namespace plumvane
