/*
 * Builds a small fixed-size dialog with an icon above two lines of text and puts it in the middle
 * of the primary screen. The constructor does nearly all the work: it fills the labels, sizes the
 * window, then centres it. The texts are set at that point, and the two accessors read them back
 * from the labels, so no second copy is kept.
 */
#include "app/about_panel.h"

#include <QAction>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

#include "app/build_info.h"

namespace plumvane {

namespace {

constexpr int kIconSize = 64;
constexpr int kSpacing = 8;
// More room above than at the sides and bottom: the panel has no visible content above the
// icon, and the extra space balances the window's own title bar.
constexpr int kTopInset = 28;
constexpr int kSideInset = 24;
constexpr int kBottomInset = 24;

QLabel* iconLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    const QIcon icon = QGuiApplication::windowIcon();
    // At a device pixel ratio of 2 this asks for 128 by 128 real pixels, so the icon can stay
    // sharp in its 64-unit label.
    label->setPixmap(icon.pixmap(QSize(kIconSize, kIconSize), parent->devicePixelRatioF()));
    label->setFixedSize(kIconSize, kIconSize);
    label->setScaledContents(true);
    return label;
}

QLabel* textLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    // Stops Qt from guessing that a text with angle brackets is rich text.
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

}  // namespace

AboutPanel::AboutPanel() {
    setWindowTitle(QStringLiteral("About plumvane"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setModal(false);

    auto* stack = new QVBoxLayout(this);
    stack->setSpacing(kSpacing);
    stack->setContentsMargins(kSideInset, kTopInset, kSideInset, kBottomInset);
    stack->setSizeConstraint(QLayout::SetFixedSize);

    version = textLabel(versionLine(applicationVersion(), readRevision()), this);
    copyright = textLabel(applicationCopyright().value_or(QString()), this);
    stack->addWidget(iconLabel(this), 0, Qt::AlignHCenter);
    stack->addWidget(version, 0, Qt::AlignHCenter);
    stack->addWidget(copyright, 0, Qt::AlignHCenter);

    auto* close = new QAction(this);
    close->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+W")));
    connect(close, &QAction::triggered, this, &AboutPanel::performClose);
    addAction(close);

    // The final size must be known before centring: a 300 by 200 panel on a 1920 by 1040 area at
    // the origin lands at (810, 420).
    adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = rect();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

QString AboutPanel::versionText() const { return version->text(); }

QString AboutPanel::copyrightText() const { return copyright->text(); }

void AboutPanel::performClose() { close(); }

}  // namespace plumvane
