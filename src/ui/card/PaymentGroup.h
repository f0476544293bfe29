#pragma once

#include "data/payments/PriceList.h"
#include "ui/card/CardPart.h"

#include <QDialog>
#include <QGroupBox>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QToolButton;

namespace velmora {

class DateBox;

// "Оплачено": the day, the sum and the payment document's number.
class PaymentDialog : public QDialog {
    Q_OBJECT
public:
    PaymentDialog(const QDate& today, money::Kopecks due, QWidget* parent = nullptr);
    Payment payment() const;

    DateBox* edPaidOn;
    QLineEdit* edSum;
    QLineEdit* edDocument;
    QLabel* lblProblem;
    QPushButton* btnOk;

private:
    void check();
    money::Kopecks m_sum = 0;
};

// The group "Оплата" on the execution tab: the services rendered on the inquiry with their
// quantities (their total is the inquiry's price), the invoice with its payment QR code, and
// the payments received (their sum is the inquiry's prepaid, which colours its journal row).
// Each change is stored at once, as the term's extension is: the inquiry must be stored first.
class PaymentGroup : public QGroupBox, public CardPart {
    Q_OBJECT
public:
    explicit PaymentGroup(CardContext& card, QWidget* parent = nullptr);

    void cardReady() override;

public Q_SLOTS:
    void btnAddServiceClick();
    void btnDelServiceClick();
    void btnProposeClick();
    void btnInvoiceClick();
    void btnPaidClick();

public:
    QTableWidget* grServices;
    QComboBox* cbService;
    QToolButton* btnAddService;
    QToolButton* btnDelService;
    QPushButton* btnPropose;
    QLabel* lblTotal;
    QPushButton* btnInvoice;
    QPushButton* btnPaid;
    QLabel* lblPaid;

private:
    qint64 inquiryId() const;
    void showLines();
    void storeLines(const QList<ServiceLine>& lines);
    void quantityEdited(int row, int column);
    void refreshControls();

    CardContext& m_card;
    QList<ServiceLine> m_lines;
    bool m_filling = false;
    bool m_mayEdit = false;
};

} // namespace velmora
