#pragma once

#include "ui/books/VocabPage.h"

class QComboBox;
class QLineEdit;

namespace velmora {

class DataBinder;

// "Организации": the organisations that have written to the office, those with the most
// inquiries first, narrowed to one legal-entity status when one is chosen.
class OrganisationsPage : public VocabPage {
    Q_OBJECT
public:
    explicit OrganisationsPage(DataModule* dm, QWidget* parent = nullptr);

    void PageShow() override;
    bool PageHide() override;
    bool PageSave() override;

    Dataset* zOrgs = nullptr;
    QComboBox* cbStatus = nullptr; // "Все" (id 0) and the legal-entity statuses
    QTableView* grOrgs = nullptr;
    QLineEdit* edAddress = nullptr;
    QLineEdit* edContact = nullptr;
    QPushButton* btnDelOrg = nullptr;

public Q_SLOTS:
    void cbStatusChange(int index);
    void btnDelOrgClick();

private:
    void FormCreate();
    void openOrgs();
    void updateControls();

    int m_statusIndex = 0; // the choice the rows are filtered by
    DatasetModel* m_model;
    DataBinder* m_binder;
};

} // namespace velmora
