/*
 * Gives the renderer tests their application, font, renderer and screen contents; the font and
 * renderer helpers first make sure that the application exists.
 */
#include "tests/render/render_fixture.h"

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QGuiApplication>

#include "render/gl_setup.h"

namespace plumvane {

void ensureGuiApplication() {
    if (QGuiApplication::instance()) return;
    configureOpenGL();
    // Qt keeps referring to argc and argv for as long as the application lives, so they are static
    // rather than locals.
    static int argc = 1;
    static char name[] = "render_test";
    static char* argv[] = {name, nullptr};
    // Never destroyed: at static destruction Qt's thread storage is already gone and tearing
    // down the global share context would crash after every test has passed.
    new QGuiApplication(argc, argv);
}

QFont testFont(double points) {
    ensureGuiApplication();
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setStyleHint(QFont::Monospace);
    font.setPointSizeF(points);
    return font;
}

std::shared_ptr<TerminalRenderer> makeRenderer(const QFont& font) {
    ensureGuiApplication();
    auto result = TerminalRenderer::create(font);
    if (auto* error = std::get_if<RendererError>(&result)) {
        ADD_FAILURE() << "no renderer: " << error->description.toStdString();
        return nullptr;
    }
    return std::get<std::shared_ptr<TerminalRenderer>>(result);
}

void writeCells(TerminalScreen& screen,
                std::int64_t row,
                std::int64_t column,
                std::string_view ascii,
                Color foreground,
                Color background) {
    // A row or column outside the grid throws from at() and fails the test instead of writing past
    // the end.
    auto& cells = screen.cells.at(static_cast<std::size_t>(row));
    for (char c : ascii) {
        auto& cell = cells.at(static_cast<std::size_t>(column++));
        cell = Cell{CellText(c), foreground, background};
    }
    auto& line = screen.lines.at(static_cast<std::size_t>(row));
    // By now column is one past the last cell written: "M" at column 1 makes the extent at least
    // 2. A shorter write does not shrink it.
    line.extent = std::max(line.extent, column);
}

}  // namespace plumvane
