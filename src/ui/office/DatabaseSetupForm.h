#pragma once

#include <QDialog>
#include <QStringList>

class QButtonGroup;
class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace velmora {

struct ServerConnection;

// "Параметры подключения к БД": where the office's data is. Either a database file of the base
// folder (a name that is not there yet makes a new one from schema/sqlite.sql), or a database on
// a PostgreSQL server (a name the server does not have is created there and gets
// schema/postgresql.sql). Writes the SQL section of Inquiry.ini; the program then restarts.
class DatabaseSetupForm : public QDialog {
    Q_OBJECT
public:
    enum DatabaseType { FileType = 0, ServerType = 1 };

    explicit DatabaseSetupForm(const QString& baseFolder, QWidget* parent = nullptr);

    QButtonGroup* rgDatabaseType = nullptr;
    QRadioButton* rbFile = nullptr;
    QRadioButton* rbServer = nullptr;
    QLineEdit* edHostName = nullptr;
    QSpinBox* edPort = nullptr;
    QLineEdit* edUserName = nullptr;
    QLineEdit* edPassword = nullptr;
    QComboBox* cbDatabase = nullptr;
    QLabel* lblNote = nullptr;
    QLabel* lblFile = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

    DatabaseType databaseType() const;

public Q_SLOTS:
    void FormShow();
    void rgDatabaseTypeClick();
    void cbDatabaseEnter();
    void cbDatabaseDropDown();
    void btnOkClick();

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ServerConnection serverFields() const;
    void fillFileNames();
    // Reads the server's list unless it was read for these fields already; false when the
    // server could not be reached (the clerk has been told, the focus is on the server's name).
    bool fillServerNames(bool again);
    void setListed(const QStringList& names);
    void showFileOf(const QString& name);

    QString m_baseFolder;
    QString m_sslmode;
    QFormLayout* m_form = nullptr;
    // The fields the server's list was last asked for, and whether it answered.
    QString m_listedFor;
    bool m_listedOk = false;
    QStringList m_serverNames;
    bool m_asking = false;
    bool m_inBox = false; // the focus is in the database box since it was entered
};

} // namespace velmora
