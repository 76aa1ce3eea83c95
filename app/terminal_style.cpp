#include "app/terminal_style.h"

#include <QApplication>
#include <QProxyStyle>

namespace plumvane {

namespace {

class TerminalStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    int styleHint(StyleHint hint,
                  const QStyleOption* option,
                  const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_MenuBar_AltKeyNavigation) return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

}  // namespace

void installTerminalStyle(QApplication& application) {
    // Built from the current style's key, so a style chosen with -style or QT_STYLE_OVERRIDE
    // stays in use underneath.
    application.setStyle(new TerminalStyle(QApplication::style()->name()));
}

}  // namespace plumvane
