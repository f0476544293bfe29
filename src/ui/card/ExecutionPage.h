#pragma once

#include "ui/card/CardPart.h"

#include <QWidget>

class QBoxLayout;
class QGroupBox;
class QLabel;
class QTableView;
class QToolButton;

namespace velmora {

class DataBinder;
class DatasetModel;
class DateBox;

// The card's tab "Исполнение": the executives with the dates each received and executed the
// inquiry, and the resolutions given to the selected executive. Executives find the
// documents group here, since the registration tab is closed to them.
class ExecutionPage : public QWidget, public CardPart {
    Q_OBJECT
public:
    explicit ExecutionPage(CardContext& card, QWidget* parent = nullptr);

    // The documents group's place on this page, below the resolutions.
    void hostDocuments(QWidget* group);
    void releaseDocuments(QWidget* group);
    // The payment group's place, at the foot of the page.
    void hostPayment(QWidget* group);

    void cardOpened(bool fresh) override;
    void cardReady() override;
    void cardClosing() override;
    void cardClosed() override;
    void pageEntered() override { tabExDetailsShow(); }
    void pageLeft() override { tabExDetailsHide(); }
    QList<FocusHook> focusHooks() override;

public Q_SLOTS:
    void tabExDetailsShow();
    void tabExDetailsHide();
    void ExecutiveExit();
    void btnAddExecClick();
    void btnDelExecClick();
    void grOrdersExit();

private:
    bool postExecutive();
    void postOrders();
    void syncExecutivesSelection();

    CardContext& m_card;
    DataBinder* m_execBinder = nullptr; // the selected executive's dates
    DatasetModel* m_exec2Model = nullptr;
    DatasetModel* m_ordersModel = nullptr;
    QBoxLayout* m_page = nullptr;

public:
    QGroupBox* GroupBox1;
    QTableView* grExecs2;
    QLabel* lblStartDate;
    DateBox* dStartDate;
    QLabel* lblEndDate;
    DateBox* dEndDate;
    QGroupBox* gbDocs;
    QToolButton* btnAddExec;
    QToolButton* btnDelExec;
    QTableView* grOrders;
};

} // namespace velmora
