#pragma once

#include "ui/card/CardPart.h"
#include "ui/card/DocumentsGroup.h"
#include "ui/card/ExecutionPage.h"
#include "ui/card/PaymentGroup.h"
#include "ui/card/RegistrationPage.h"
#include "ui/card/ResultPage.h"

#include <QDialog>
#include <QHash>
#include <QList>
#include <QVariantList>

class QAction;
class QActionGroup;
class QMenu;
class QPushButton;
class QTabWidget;
class QToolButton;

namespace velmora {

class AddressForm;
class DataModule;
class DueDateLine;
class HistoryPage;

// The inquiry card: the modal dialog in which the journal's current inquiry is registered,
// assigned and executed. Created once at start-up and shown again and again; it never
// loads a record itself but always shows the current row of zInquiry, which its caller
// has prepared (a new row in insert state, or the row as it is).
//
// The card is a shell: the tabs, the buttons below them, opening and closing, the guard
// that keeps a new inquiry on its first tab until it is complete, and the required-field
// check. Each tab page, and the documents group, is a class of its own (a CardPart) that
// owns its controls and handlers; they share the CardContext. A new page is one addPage()
// call in the constructor.
class InquiryForm : public QDialog {
    Q_OBJECT
public:
    enum ModalResult { mrOk = 1, mrCancel = 2 };

    InquiryForm(DataModule* dm, AddressForm* address, QWidget* parent = nullptr);
    ~InquiryForm() override;

    // Shows the card modally on the journal's current row: 1 when "Сохранить" closed it,
    // 2 otherwise. Without a row to show nothing opens and the result is 2.
    int execute();

    // True when the registration is complete; otherwise, unless silent, says what is missing.
    bool CheckRequiredFields(bool silent);

    // Users of the executives' pick list (hidden users included): id -> name.
    const QHash<qint64, QString>& userPickList() const { return m_ctx.userNames; }

    void done(int result) override;
    void reject() override;

public Q_SLOTS:
    void FormShow();
    void FormHide();
    void btnOkClick();
    void btnCancelClick();
    void PageControl1Change(int index);

    // Card document and answer, below the tabs.
    void btnPrintClick();
    void btnSelectClick();
    void pmiFileClick();
    void pmiPrintClick();
    void btnShowAnswerClick();

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    // Adds a tab page; its hooks run after those of the parts added before it.
    void addPage(QWidget* page, CardPart* part, const QString& title);
    void addPart(CardPart* part);
    void buildButtons();
    void setTabOrders();
    void focusChanged(QWidget* old, QWidget* now);
    bool postInquiry();
    void printCard(bool open);
    // The inquiry as it stood when the card was shown, to tell typed changes from none.
    void rememberShownRow();
    bool hasTypedChanges() const;
    // Esc and the title bar's close button: with typed changes the clerk is asked whether to
    // save them; `plain` is what closing does without any.
    void closeAsking(void (InquiryForm::*plain)());
    void closeWithoutSaving();
    void placeDocuments(bool onExecutionTab);

    DataModule* m_dm;
    Dataset* zInquiry;
    CardContext m_ctx;
    QList<CardPart*> m_parts;    // every part, in the order their hooks run
    QList<CardPart*> m_tabParts; // the part of each tab, by tab index
    QList<CardPart::FocusHook> m_focusHooks;

    bool m_newAtShow = false; // the card was opened on a new inquiry
    QVariantList m_shownRow;  // zInquiry's values when the card was shown
    bool m_switchingTab = false;
    int m_currentTab = 0;
    bool m_printByDefault = false; // "распечатать" chosen in the card menu, for the whole run

public:
    QTabWidget* PageControl1;
    RegistrationPage* tabRegister;
    ExecutionPage* tabExDetails;
    ResultPage* tabResult;
    DocumentsGroup* gbDocuments;
    PaymentGroup* gbPayment;

    QPushButton* btnOk;
    QPushButton* btnCancel;
    HistoryPage* tabHistory; // "История"
    DueDateLine* m_dueLine = nullptr; // the term, its extension and the command
    QPushButton* btnPrint;
    QToolButton* btnSelect;
    QPushButton* btnShowAnswer;
    QMenu* btnPrintPopup;
    QActionGroup* m_printGroup;
    QAction* pmiFile;
    QAction* pmiPrint;
};

} // namespace velmora
