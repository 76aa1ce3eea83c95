// The command line: --help and --version answer without a display; anything else that Qt has
// not taken for itself is an error.
#pragma once

#include <QString>
#include <optional>
#include <vector>

namespace plumvane {

struct CommandLineAnswer {
    QString text;
    int status = 0;
    bool toStandardError = false;
};

// The answer for arguments that end the program before it starts (help, version), or none.
std::optional<CommandLineAnswer> answerBeforeStart(const std::vector<QString>& arguments);

// The answer for arguments left over once Qt has taken its own options, or none when nothing
// is left.
std::optional<CommandLineAnswer> answerLeftOver(const std::vector<QString>& arguments);

}  // namespace plumvane
