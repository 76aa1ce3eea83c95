#include "app/main_menu.h"

#include <QIcon>
#include <QMenuBar>

namespace plumvane {

namespace {

// Menu shortcuts hold Ctrl and Shift together, so that every plain Ctrl chord (Ctrl+C, Ctrl+W,
// Ctrl+T ...) keeps its meaning for the shell. The shifted key is named by its unshifted symbol
// ("Ctrl+Shift+[", "Ctrl+Shift+1"), which is what the keyboard reports on a US layout. A second
// spelling of the same chord ("Ctrl+{") must not be added: both would match one key press and
// Qt would treat the chord as ambiguous and trigger nothing.
QAction* addItem(QMenu* menu, const QString& title, const QList<QKeySequence>& shortcuts = {}) {
    QAction* action = menu->addAction(title);
    action->setShortcuts(shortcuts);
    return action;
}

QKeySequence keys(const char* text) { return QKeySequence(QString::fromLatin1(text)); }

QIcon mouseIcon() {
    return QIcon::fromTheme(QStringLiteral("input-mouse"),
                            QIcon(QStringLiteral(":/icons/input-mouse.svg")));
}

}  // namespace

MainMenu::MainMenu(bool mouseInputEnabled) {
    QMenu* application = addMenu(QStringLiteral("plumvane"));
    about = addItem(application, QStringLiteral("About plumvane"));
    application->addSeparator();
    quit = addItem(application, QStringLiteral("Quit plumvane"), {keys("Ctrl+Shift+Q")});

    QMenu* file = addMenu(QStringLiteral("File"));
    newWindow = addItem(file, QStringLiteral("New Window"), {keys("Ctrl+Shift+N")});
    newTab = addItem(file, QStringLiteral("New Tab"), {keys("Ctrl+Shift+T")});
    file->addSeparator();
    close = addItem(file, QStringLiteral("Close"), {keys("Ctrl+Shift+W")});

    QMenu* edit = addMenu(QStringLiteral("Edit"));
    copy = addItem(edit, QStringLiteral("Copy"), {keys("Ctrl+Shift+C")});
    paste = addItem(edit, QStringLiteral("Paste"), {keys("Ctrl+Shift+V")});

    QMenu* view = addMenu(QStringLiteral("View"));
    defaultFontSize = addItem(view, QStringLiteral("Default Font Size"), {keys("Ctrl+0")});
    increaseFontSize = addItem(view, QStringLiteral("Increase Font Size"), {keys("Ctrl+=")});
    decreaseFontSize = addItem(view, QStringLiteral("Decrease Font Size"), {keys("Ctrl+-")});
    view->addSeparator();
    toggleMouse = addItem(view, QStringLiteral("Toggle Mouse"), {keys("Ctrl+Shift+L")});
    toggleMouse->setCheckable(true);
    toggleMouse->setChecked(mouseInputEnabled);

    QMenu* window = addMenu(QStringLiteral("Window"));
    minimize = addItem(window, QStringLiteral("Minimize"), {keys("Ctrl+Shift+M")});
    window->addSeparator();
    // Ctrl+PageUp and Ctrl+PageDown are the tab keys of most Linux programs; the terminal view
    // lets them through to the menu.
    selectPreviousTab = addItem(window, QStringLiteral("Select Previous Tab"),
                                {keys("Ctrl+Shift+["), keys("Ctrl+PgUp")});
    selectNextTab = addItem(window, QStringLiteral("Select Next Tab"),
                            {keys("Ctrl+Shift+]"), keys("Ctrl+PgDown")});
    moveTabLeft = addItem(window, QStringLiteral("Move Tab Left"),
                          {keys("Ctrl+Shift+Alt+["), keys("Ctrl+Shift+PgUp")});
    moveTabRight = addItem(window, QStringLiteral("Move Tab Right"),
                           {keys("Ctrl+Shift+Alt+]"), keys("Ctrl+Shift+PgDown")});
    window->addSeparator();
    for (int n = 1; n <= 9; ++n) {
        QAction* action = addItem(window, QStringLiteral("Select Tab %1").arg(n),
                                  {QKeySequence(QStringLiteral("Ctrl+Shift+%1").arg(n))});
        action->setData(n);
        selectTab[static_cast<std::size_t>(n - 1)] = action;
    }
}

MainMenu::~MainMenu() = default;

QMenu* MainMenu::addMenu(const QString& title) {
    menuList.push_back(std::make_unique<QMenu>(title));
    return menuList.back().get();
}

void MainMenu::installIn(QMenuBar* bar) const {
    for (const auto& menu : menuList) bar->addMenu(menu.get());
}

void MainMenu::loadIcons() {
    if (toggleMouse->icon().isNull()) toggleMouse->setIcon(mouseIcon());
}

}  // namespace plumvane
