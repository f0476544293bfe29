#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace velmora {

class DataModule;
class Dataset;
class DataBinder;
class DatasetModel;

// The administrator's list of users; edits go straight into the current row.
class UsersForm : public QDialog {
    Q_OBJECT
public:
    explicit UsersForm(DataModule* dm, QWidget* parent = nullptr);
    ~UsersForm() override;

    Dataset* zUserEdit = nullptr;

public Q_SLOTS:
    void FormShow();
    void FormHide();
    void btnNewUserClick();
    void btnDelUserClick();
    void btnSetPasswordClick();
    void showPasswordState();

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    // The positions already given to users join the offered ones.
    void offerPositions();

    DataModule* m_dm;
    QTableView* grUserList;
    QLineEdit* edName;
    QLabel* lblPassword;
    QPushButton* btnSetPassword;
    QComboBox* cbAccess;
    QComboBox* cbPosition;
    QComboBox* cbDepartment;
    QLineEdit* edPhone;
    QCheckBox* chbHidden;
    QPushButton* btnNewUser;
    QPushButton* btnDelUser;
    QPushButton* btnClose;
    DatasetModel* m_model;
    DataBinder* m_binder;
};

} // namespace velmora
