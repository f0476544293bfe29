#pragma once

#include <QDialog>

class QPushButton;
class QTabWidget;

namespace velmora {

class DataModule;
class InqTypesPage;
class OrganisationsPage;
class RegionalPage;
class CalendarPage;
class PriceListPage;
class StatusPage;
class TopicsPage;
class VocabPage;

// "Справочники": the administrator's reference books. Each tab is a page of its own; the window
// shows and leaves them as the tabs change and stores what is pending on "Сохранить".
class VocabForm : public QDialog {
    Q_OBJECT
public:
    explicit VocabForm(DataModule* dm, QWidget* parent = nullptr);
    ~VocabForm() override;

    QTabWidget* pcVocab = nullptr;
    InqTypesPage* tshInqTypes = nullptr;
    TopicsPage* tshTopics = nullptr;
    StatusPage* tshStatus = nullptr;
    OrganisationsPage* tshOrgs = nullptr;
    RegionalPage* tshRegional = nullptr;
    CalendarPage* tshCalendar = nullptr;
    PriceListPage* tshPriceList = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnClose = nullptr;

public Q_SLOTS:
    void FormShow();
    void btnOkClick();
    void btnCloseClick();

protected:
    void showEvent(QShowEvent* e) override;
    // Escape and the title bar's close act as "Закрыть".
    void reject() override;

private:
    VocabPage* page(int index) const;
    void tabChanged(int index);

    DataModule* m_dm;
    int m_shownTab = -1; // the tab whose PageShow ran last and whose PageHide has not
};

} // namespace velmora
