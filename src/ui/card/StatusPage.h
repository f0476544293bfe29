#pragma once

#include "ui/books/VocabPage.h"

class QButtonGroup;
class QGroupBox;
class QLineEdit;

namespace velmora {

class DataBinder;

// "Статус заявителя": the applicants' statuses and whether each is a person or a legal entity
// (only legal entities are offered the organisations book).
class StatusPage : public VocabPage {
    Q_OBJECT
public:
    explicit StatusPage(DataModule* dm, QWidget* parent = nullptr);

    void PageShow() override;
    bool PageHide() override;
    bool PageSave() override;

    Dataset* zStatus = nullptr;
    QTableView* grStatus = nullptr;
    QLineEdit* edSName = nullptr;
    QGroupBox* gbLegal = nullptr;   // the group "Правовая форма"
    QButtonGroup* rgLegal = nullptr; // ids 0 "физическое лицо", 1 "юридическое лицо"
    QPushButton* btnNewStatus = nullptr;
    QPushButton* btnDelStatus = nullptr;

public Q_SLOTS:
    void btnNewStatusClick();
    void btnDelStatusClick();
    void rgLegalClick(int legal);
    void showLegal();

private:
    void updateControls();

    DatasetModel* m_model;
    DataBinder* m_binder;
};

} // namespace velmora
