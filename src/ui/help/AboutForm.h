#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace velmora {

// "О программе «Velmora»": version and release date of the build, the web site and the support
// address (opened through the desktop) and the program's emblem. A click anywhere, OK or Esc
// closes it.
class AboutForm : public QDialog {
    Q_OBJECT
public:
    explicit AboutForm(QWidget* parent = nullptr);

    static QString versionText();
    static const char* webSite();
    static const char* email();

    QLabel* lblVersion = nullptr;
    QLabel* lblSite = nullptr;
    QLabel* lblMail = nullptr;
    QPushButton* btnOk = nullptr;

protected:
    void mousePressEvent(QMouseEvent* e) override;
};

} // namespace velmora
