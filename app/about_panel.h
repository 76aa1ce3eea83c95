// The about box: the application icon, "Version X (rev Y)" and the copyright line. Built once,
// on the first request, and only hidden when closed, so later requests show the same panel.
#pragma once

#include <QDialog>

class QLabel;

namespace plumvane {

class AboutPanel : public QDialog {
    Q_OBJECT
public:
    AboutPanel();

    QString versionText() const;
    QString copyrightText() const;

public slots:
    // Escape (the dialog's own reject) and Ctrl+Shift+W close the panel at once.
    void performClose();

private:
    QLabel* version = nullptr;
    QLabel* copyright = nullptr;
};

}  // namespace plumvane
