// The application style: the platform's own, except that a lone Alt press never moves the
// keyboard focus into the menu bar. A terminal user presses Alt as Meta; with menu-bar Alt
// navigation the keys typed after it would open menus instead of reaching the shell.
#pragma once

class QApplication;

namespace plumvane {

void installTerminalStyle(QApplication& application);

}  // namespace plumvane
