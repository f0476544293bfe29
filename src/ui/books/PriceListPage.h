#pragma once

#include "data/payments/PriceList.h"
#include "ui/books/VocabPage.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace velmora {

class DateBox;

// "Прейскурант": the paid services with their unit, the kind of inquiry or topic they are
// proposed for, and their prices from a day on. A new price never changes the services already
// put on inquiries. Each change is stored at once.
class PriceListPage : public VocabPage {
    Q_OBJECT
public:
    explicit PriceListPage(DataModule* dm, QWidget* parent = nullptr);

    void PageShow() override;
    bool PageHide() override { return true; }
    bool PageSave() override { return true; }

public Q_SLOTS:
    void grServicesSelect();
    void btnNewServiceClick();
    void btnSaveServiceClick();
    void btnSetPriceClick();

public:
    QTableWidget* grServices;
    QLineEdit* edName;
    QComboBox* cbUnit;
    QComboBox* cbKind;
    QComboBox* cbTopic;
    QCheckBox* chbHidden;
    QPushButton* btnNewService;
    QPushButton* btnSaveService;
    QTableWidget* grPrices;
    DateBox* edPriceFrom;
    QLineEdit* edPrice;
    QPushButton* btnSetPrice;

private:
    void showServices(qint64 select);
    void showPrices();
    qint64 currentService() const;

    QList<Service> m_services;
};

} // namespace velmora
