#pragma once

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace velmora {

// "Параметры подключения к БД": which database file of the base folder the office works in.
// A name that is not there yet makes a new database from schema/sqlite.sql. Server, user and
// password are kept in Inquiry.ini for a server connection; the file does not use them.
class DatabaseSetupForm : public QDialog {
    Q_OBJECT
public:
    explicit DatabaseSetupForm(const QString& baseFolder, QWidget* parent = nullptr);

    QLineEdit* edHostName = nullptr;
    QLineEdit* edUserName = nullptr;
    QLineEdit* edPassword = nullptr;
    QComboBox* cbDatabase = nullptr;
    QLabel* lblFile = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

public Q_SLOTS:
    void FormShow();
    void cbDatabaseEnter();
    void btnOkClick();

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showFileOf(const QString& name);

    QString m_baseFolder;
};

} // namespace velmora
