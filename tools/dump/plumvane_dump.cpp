// plumvane-dump: the headless driver. It runs the real core (and, where options add them, the
// other layers) without a window: operations in command-line order on one screen, then one dump
// on standard output. Messages go to standard error; bad usage exits with status 2.
#include <cstdio>
#include <iostream>

#include "tools/dump/dump_options.h"
#include "tools/dump/history_options.h"
#include "tools/dump/png_option.h"
#include "tools/dump/shell_option.h"

namespace plumvane {

namespace {

// Every option of the driver, in the order --help lists them.
const DumpOption options[] = {
    {"--size", "COLSxROWS", "initial screen size, default 80x24", sizeOption},
    {"--chunk", "N", "bytes per feed call for --feed, default 65536 (1 = byte by byte)",
     chunkOption},
    {"--format", "text|json", "text (default): one line per row; json: one JSON object",
     formatOption},
    {"--history", "", "text format: the scrollback rows first, oldest first", historyOption},
    {"--cells", "", "json format: also the text of every cell of every row", cellsOption},
    {"--feed", "FILE", "feed the bytes of FILE ('-' = standard input) in --chunk pieces",
     feedOption},
    {"--text", "STRING",
     "feed STRING after unescaping \\e \\a \\b \\t \\n \\v \\f \\r \\\\ \\xHH \\u{HEX} "
     "(one feed call)",
     textOption},
    {"--resize", "COLSxROWS[@TOP]",
     "resize the screen; TOP is the absolute top row of a scrolled-back view (omit it for a "
     "view at the bottom); the JSON dump then has \"topRow\": the returned row or null",
     resizeOption},
    {"--visible", "N",
     "dump visibleRows(N) instead of the grid (text: one line per row; JSON: \"visible\": "
     "[ROW])",
     visibleOption},
    {"--query-width", "ROW", "print \"width ROW N\" (rowWidth) on its own line before the dump",
     queryWidthOption},
    {"--query-word", "ROW,COL",
     "print \"word R,C1-R,C2\" (wordRange) on its own line before the dump", queryWordOption},
    {"--query-text", "R1,C1-R2,C2",
     "print text(from, to) as a JSON string on its own line before the dump", queryTextOption},
    {"--png", "FILE",
     "after the operations, draw the screen with the real renderer and write an 8-bit RGB PNG "
     "(columns x cell width by rows x cell height device pixels; font and size from the "
     "settings and environment; needs a display or xvfb-run -a)",
     pngOption},
    {"--png-size", "WxH", "--png: the drawing size in logical pixels (the margin shows beyond)",
     pngSizeOption},
    {"--scale", "S", "--png: backing scale factor, default 1", scaleOption},
    {"--scroll", "N", "--png: rows scrolled back into the history, default 0", scrollOption},
    {"--select", "R1,C1-R2,C2", "--png: a selection in absolute rows, drawn white on light grey",
     selectOption},
    {"--shell", "PATH",
     "run PATH as the login shell at the screen size, output fed to the screen, until it exits",
     shellOption},
    {"--send", "STRING", "bytes for the shell (unescaped as --text), one send() each, in order",
     sendOption},
    {"--send-file", "FILE", "the bytes of FILE for the shell, one send(), in order with --send",
     sendFileOption},
    {"--timeout", "SECONDS",
     "give up on the shell after SECONDS (default 10): hang up, dump, exit status 3",
     timeoutOption},
};

const DumpFormat formats[] = {
    {"text", printText},
    {"json", printJson},
};

// Names must match whole, so an abbreviation is an unknown option. --help is not in the table; run
// handles it before parsing.
const DumpOption* findOption(std::string_view name) {
    for (const DumpOption& option : options)
        if (option.name == name) return &option;
    return nullptr;
}

void printUsage(std::ostream& out) {
    out << "usage: plumvane-dump [OPTION...] OPERATION...\n";
    for (const DumpOption& option : options) {
        std::string head = "  " + std::string(option.name);
        if (!option.value.empty()) head += " " + std::string(option.value);
        // Short heads are padded so that the help starts in one column: "  --size COLSxROWS" has
        // 18 characters and gets 4 blanks. A longer head, such as the 26 characters for --resize,
        // keeps its length and pushes its help to the right.
        if (head.size() < 22) head.resize(22, ' ');
        out << head << " " << option.help << "\n";
    }
}

// Also used for operations and drawings that fail, so these exit with status 2 as well.
int usageError(const std::string& message) {
    std::cerr << "plumvane-dump: " << message << "\n";
    return 2;
}

// Accepts "--name value" and "--name=value".
std::optional<std::string> parseArguments(int argc, char** argv, DumpPlan& plan) {
    for (int i = 1; i < argc; ++i) {
        std::string_view argument = argv[i];
        std::optional<std::string_view> inlineValue;
        // Only the first = splits, so "--text=a=b" gives --text the value a=b. An = in a separate
        // value is left alone, since that argument is consumed below without passing here.
        if (const std::size_t equals = argument.find('='); equals != std::string_view::npos) {
            inlineValue = argument.substr(equals + 1);
            argument = argument.substr(0, equals);
        }
        const DumpOption* option = findOption(argument);
        if (!option) return "unknown option \"" + std::string(argv[i]) + "\" (try --help)";
        std::string_view value;
        if (option->value.empty()) {
            // Tests whether an = was there, not whether text follows it: "--history=" is refused
            // too.
            if (inlineValue) return std::string(option->name) + " takes no value";
        } else if (inlineValue) {
            value = *inlineValue;
        } else if (i + 1 < argc) {
            // The next argument is taken whatever it looks like, which lets "--query-width -1" and
            // "--feed -" work. Advancing i keeps the loop from reading the value as an option.
            value = argv[++i];
        } else {
            return std::string(option->name) + " needs a value (" + std::string(option->value) +
                   ")";
        }
        // Parsing stops at the first error, and run then exits before any operation is carried
        // out.
        if (auto error = option->parse(value, plan)) return error;
    }
    return std::nullopt;
}

int run(int argc, char** argv) {
    // Looked for before parsing, so the help is printed even when other arguments are wrong.
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--help") {
            printUsage(std::cout);
            return 0;
        }
    }
    DumpPlan plan;
    if (auto error = parseArguments(argc, argv, plan)) return usageError(*error);
    // The screen is made only after the whole command line is parsed, so --size applies wherever
    // it stands.
    TerminalScreen screen(plan.settings.columns, plan.settings.rows);
    // The context refers to the plan's settings and to the screen, so both have to outlive it.
    DumpContext context{plan.settings, screen};
    // The first failing operation ends the run without a dump, though lines already printed by
    // earlier queries remain.
    for (const DumpOperation& operation : plan.operations)
        if (auto error = operation(context)) return usageError(*error);
    // Comes after the operations so that the image shows the final screen; a failure here also
    // means no dump.
    if (auto error = writeRequestedPng(context)) return usageError(*error);
    for (const DumpFormat& format : formats) {
        if (format.name == plan.settings.format) {
            const std::string dump = format.print(context);
            std::fwrite(dump.data(), 1, dump.size(), stdout);
            // Output is buffered, so a write error may show up only at the flush; status 1 then
            // replaces the one an operation set.
            return std::fflush(stdout) == 0 ? context.exitStatus : 1;
        }
    }
    // Not reached with a name formatOption accepted or with the default, as both are in the table.
    return usageError("no format " + plan.settings.format);
}

}  // namespace

// The table has static storage, so the returned span stays valid; formatOption uses it to check
// names.
std::span<const DumpFormat> dumpFormats() { return formats; }

}  // namespace plumvane

int main(int argc, char** argv) { return plumvane::run(argc, argv); }
