#pragma once

#include <QDate>
#include <QMainWindow>

class QTableView;
class QLabel;
class QCheckBox;

namespace velmora {

class DataModule;
class DatasetModel;

// The journal window. For now it lists the working year's inquiries; the full journal
// with its tabs, filters and search replaces this body.
class MainForm : public QMainWindow {
    Q_OBJECT
public:
    explicit MainForm(QWidget* parent = nullptr);

    // Binds the window to the data module once that exists (start-up creates the window first).
    void attach(DataModule* dm);
    QDate today() const;

public Q_SLOTS:
    void FormShow();
    void actUsersExecute();

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    DataModule* m_dm = nullptr;
    QDate m_today;
    QTableView* MainGrid = nullptr;
    DatasetModel* m_model = nullptr;
    QCheckBox* chbDetails = nullptr;
    QLabel* m_statusRows = nullptr;
    QLabel* m_statusUser = nullptr;
    QAction* actUsers = nullptr;
    bool m_shown = false;
};

} // namespace velmora
