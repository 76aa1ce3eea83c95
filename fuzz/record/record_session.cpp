// plumvane-record: runs a command through plumvane's own shell session (a pseudo-terminal of the
// given size, TERM=xterm-256color) and writes every byte it printed to a file, for the fuzz seed
// corpus. Keys can be typed after a delay, to drive and end full-screen programs.
//   plumvane-record OUT COLUMNSxROWS COMMAND [MILLISECONDS KEYS]...
// KEYS may use \r, \e and \xNN. The recording ends when the command exits, or after 20 s.
#include <sys/stat.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "session/shell_session.h"

namespace {

std::string unescape(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char kind = text[++i];
        if (kind == 'r')
            out += '\r';
        else if (kind == 'n')
            out += '\n';
        else if (kind == 'e')
            out += '\x1b';
        else if (kind == 'x' && i + 2 < text.size() + 1) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else
            out += kind;
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4 || argc % 2 != 0) {
        std::fprintf(stderr, "usage: plumvane-record OUT COLUMNSxROWS COMMAND [MS KEYS]...\n");
        return 2;
    }
    QCoreApplication application(argc, argv);
    int columns = 80, rows = 24;
    std::sscanf(argv[2], "%dx%d", &columns, &rows);

    char script[] = "/tmp/plumvane-record-XXXXXX";
    const int fd = mkstemp(script);
    if (fd < 0) return 1;
    const std::string body = std::string("#!/bin/sh\nexec ") + argv[3] + "\n";
    if (write(fd, body.data(), body.size()) != static_cast<ssize_t>(body.size())) return 1;
    close(fd);
    chmod(script, 0700);

    std::ofstream out(argv[1], std::ios::binary);
    auto created = plumvane::ShellSession::create(
        script, columns, rows,
        [&out](std::span<const std::uint8_t> bytes) {
            out.write(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<std::streamsize>(bytes.size()));
        },
        [] { QCoreApplication::quit(); });
    if (!created) {
        std::fprintf(stderr, "plumvane-record: %s\n", created.error().description().c_str());
        unlink(script);
        return 1;
    }
    std::shared_ptr<plumvane::ShellSession> session = std::move(*created);
    for (int i = 4; i + 1 < argc; i += 2) {
        const std::string keys = unescape(argv[i + 1]);
        QTimer::singleShot(std::atoi(argv[i]), [session, keys] { session->send(keys); });
    }
    QTimer::singleShot(20000, [session] {
        session->hangUp();
        QCoreApplication::quit();
    });
    application.exec();
    unlink(script);
    return 0;
}
