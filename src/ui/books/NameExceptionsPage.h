#pragma once

#include <QWidget>

class QLineEdit;
class QPushButton;
class QTableView;

namespace velmora {

class DataBinder;
class DataModule;
class Dataset;
class DatasetModel;

// "Склонение": the office's corrections of the declension rules. A name as it is typed in the
// card, its five cases and the addressee line; a form left empty stays with the rules.
class NameExceptionsPage : public QWidget {
    Q_OBJECT
public:
    explicit NameExceptionsPage(DataModule* dm, QWidget* parent = nullptr);

    Dataset* zExceptions = nullptr;
    QTableView* grExceptions = nullptr;
    QLineEdit* edFullName = nullptr;
    QLineEdit* edCases[5] = {};
    QLineEdit* edAddressee = nullptr;
    QPushButton* btnAdd = nullptr;
    QPushButton* btnDelete = nullptr;
    QPushButton* btnFill = nullptr;

public Q_SLOTS:
    void PageShow();
    // Stores the row being edited; false when it was refused (no name, a name listed twice).
    bool PageHide();
    void btnAddClick();
    void btnDeleteClick();
    void btnFillClick();

private:
    DataModule* m_dm;
    DatasetModel* m_model;
    DataBinder* m_binder;
};

} // namespace velmora
