#pragma once

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

namespace velmora {

class DataModule;

// "Обновление состояния обращений на сайте": reports the results of registered web inquiries
// to the site as soon as it is shown, and logs what happened.
class UpdateStatusForm : public QDialog {
    Q_OBJECT
public:
    explicit UpdateStatusForm(DataModule* dm, QWidget* parent = nullptr);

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
    DataModule* m_dm;
    bool m_running = false;
};

} // namespace velmora
