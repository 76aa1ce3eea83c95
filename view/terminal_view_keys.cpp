// Keys: the shortcut override that claims the view's own keys before the menus see them, and
// the key press itself, decided by the pure encoder and sent to the shell.
#include <QKeyEvent>
#include <variant>

#include "render/terminal_renderer.h"
#include "session/shell_session.h"
#include "view/key_encoding.h"
#include "view/terminal_view.h"

namespace plumvane {

namespace {

KeyPress keyPressOf(const QKeyEvent* event) {
    return {event->key(), event->text().toStdString(), event->modifiers()};
}

template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

}  // namespace

bool TerminalView::overridesShortcut(QKeyEvent* event) const {
    return plumvane::overridesShortcut(keyPressOf(event));
}

void TerminalView::keyPressEvent(QKeyEvent* event) {
    // Neither the selection nor the scroll position changes: typing while scrolled back keeps
    // the history in view.
    std::visit(Overloaded{
                   [&](FontSizeAction action) {
                       switch (action) {
                           case FontSizeAction::increase: renderer->adjustFontSize(+1); break;
                           case FontSizeAction::decrease: renderer->adjustFontSize(-1); break;
                           case FontSizeAction::reset: renderer->resetFontSize(); break;
                       }
                   },
                   [&](const SendBytes& bytes) { send(bytes.bytes); },
                   [&](PassToBase) { QOpenGLWidget::keyPressEvent(event); },
                   [](DropKey) {},
               },
               decideKey(keyPressOf(event), screen.applicationCursorKeys));
}

// Tab and Shift+Tab are keys for the shell, not focus moves between widgets.
bool TerminalView::focusNextPrevChild(bool) { return false; }

void TerminalView::send(std::string_view bytes) {
    if (auto session = shell.lock()) session->send(bytes);
}

}  // namespace plumvane
