#pragma once

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

namespace velmora {

class WebInquiries;

// "Обновление состояния обращений на сайте": reports the results of registered web inquiries
// to the site as soon as it is shown, and logs what happened.
class UpdateStatusForm : public QDialog {
    Q_OBJECT
public:
    explicit UpdateStatusForm(WebInquiries* web, QWidget* parent = nullptr);

    QPlainTextEdit* mLog;
    QPushButton* btnDone;
    // Pause between two records (tests shorten it).
    int pauseMs = 100;

public Q_SLOTS:
    void FormShow();

protected:
    void showEvent(QShowEvent* e) override;
    void reject() override;

private:
    WebInquiries* m_web;
    bool m_running = false;
};

} // namespace velmora
