#pragma once

#include <QDialog>

#include <functional>
#include <optional>
#include <utility>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableView;

namespace velmora {

class BirthYearBox;
class DataBinder;
class DataModule;
class DatasetModel;
class WebInquiries;
class WebInquiryRegistered;

// "Обращения с сайта": the inquiries waiting on the web site, to register, refuse or close.
class WebInquiriesListForm : public QDialog {
    Q_OBJECT
public:
    // cardOpener shows the inquiry card on the journal's current row and returns its result.
    WebInquiriesListForm(DataModule* dm, WebInquiries* web, std::function<int()> cardOpener, QWidget* parent = nullptr);

    QTableView* MainGrid;
    QGroupBox* gbContents;
    QLabel* lblType;
    QLineEdit* edSubject;
    QLabel* lblBirthYear;
    BirthYearBox* edBirthYear;
    QPlainTextEdit* edContent;
    QGroupBox* gbResolution;
    QLabel* lblComment;
    QLineEdit* edComment;
    QPushButton* btnRegister;
    QPushButton* btnReject;
    QPushButton* btnReady;
    QPushButton* btnRefresh;
    QPushButton* btnClose;

    // The inquiry (year, id) whose card the clerk asked to open when "Зарегистрировать" found
    // it registered already; taken once, after the window has closed.
    std::optional<std::pair<int, qint64>> takeInquiryToOpen();

public Q_SLOTS:
    // Fetches the list; the current inquiry stays current when `keepCurrent` and still listed.
    void FetchList(bool keepCurrent);
    void btnRegisterClick();
    void btnRejectClick();
    void btnReadyClick();

protected:
    void showEvent(QShowEvent* e) override;

private:
    void syncGrid();
    void fitColumns();
    void updateButtons();
    // Registering needs the right to register and a card to do it in.
    bool mayRegister() const;
    qint64 currentWebId() const;
    void dropCurrent();
    void offerRegisteredInquiry(const WebInquiryRegistered& e);

    DataModule* m_dm;
    WebInquiries* m_web;
    std::function<int()> m_cardOpener;
    DatasetModel* m_model;
    DataBinder* m_binder;
    std::optional<std::pair<int, qint64>> m_inquiryToOpen;
};

} // namespace velmora
