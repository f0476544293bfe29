#pragma once

#include <QCheckBox>
#include <QDate>
#include <QDialog>
#include <QHash>
#include <QStringList>

class QAction;
class QActionGroup;
class QBoxLayout;
class QComboBox;
class QCompleter;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableView;
class QToolButton;

namespace velmora {

class AddressForm;
class DataBinder;
class DataModule;
class Dataset;
class DatasetModel;
class DateBox;
struct ArchivalReference;

// A check box that can be made read-only: it keeps showing its state but ignores the
// mouse and the keyboard.
class ReadOnlyCheckBox : public QCheckBox {
    Q_OBJECT
public:
    using QCheckBox::QCheckBox;
    void setReadOnly(bool on) { m_readOnly = on; }
    bool isReadOnly() const { return m_readOnly; }

protected:
    bool hitButton(const QPoint& pos) const override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;

private:
    bool m_readOnly = false;
};

// The inquiry card: the modal dialog in which the journal's current inquiry is registered,
// assigned and executed. Created once at start-up and shown again and again; it never
// loads a record itself but always shows the current row of zInquiry, which its caller
// has prepared (a new row in insert state, or the row as it is).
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
    const QHash<qint64, QString>& userPickList() const { return m_userNames; }

    void done(int result) override;
    void reject() override;

public Q_SLOTS:
    void FormShow();
    void FormHide();
    void btnOkClick();
    void btnCancelClick();
    void cbInquiryTypeChange();
    void cbStatusChange();
    void cbOrgChange();
    void cbOrgExit();
    void edDateRegExit();
    void edSubjectExit();
    void edAddressButtonClick();
    void SpeedButton1Click();
    void SpeedButton2Click();
    void grExecsEnter();
    void grExecsExit();
    void PageControl1Change(int index);

    // Execution tab.
    void tabExDetailsShow();
    void tabExDetailsHide();
    void ExecutiveExit();
    void btnAddExecClick();
    void btnDelExecClick();
    void grOrdersExit();

    // Result tab.
    void cbResultChange();
    void cbResultExit();
    void cbTemplateEnter();
    void btnAnswerClick();
    void btnBrowseClick();
    void btnShowAnswerClick();

    // Card document.
    void btnPrintClick();
    void btnSelectClick();
    void pmiFileClick();
    void pmiPrintClick();

    // Attached documents.
    void gbDocumentsEnter();
    void btnAddClick();
    void btnViewDocClick();
    void btnSaveDocClick();
    void btnDelClick();
    void btnSaveClick();
    void grDocsExit();
    void btnAddRefClick();
    // Adds an archival reference to the inquiry's documents after the required-field check.
    bool addArchivalReference(const ArchivalReference& ref);

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildRegisterTab();
    void buildDocumentsGroup();
    void buildExecutionTab();
    void buildResultTab();
    void buildButtons();
    void setTabOrders();
    void focusChanged(QWidget* old, QWidget* now);
    bool isNew() const;
    bool isLegal(qint64 statusId) const;
    void applySubjectHint();
    void showOrgText();
    void setOrgList(bool withList);
    void storeOrgText(const QString& text);
    void updateOrganisation(const QString& name, const QString& address, const QString& contact);
    bool postInquiry();
    void setHighlighted(QWidget* w, bool on);
    void syncExecutivesSelection();
    void followExecutivesFrom(QTableView* grid);
    void applyTemplateRule();
    void applyDocumentButtons();
    bool postExecutive();
    void postOrders();
    void postDocuments();
    QString answerPath();
    QString tempFolder() const;
    bool documentSelected() const;
    void printCard(bool open);
    void placeDocuments(bool onExecutionTab);

    DataModule* m_dm;
    Dataset* zInquiry;
    AddressForm* m_address;
    DataBinder* m_binder = nullptr;
    DatasetModel* m_execModel = nullptr;
    DatasetModel* m_orgModel = nullptr;
    DataBinder* m_execBinder = nullptr;
    QBoxLayout* m_docsHome = nullptr; // where the documents group sits on the registration tab
    QBoxLayout* m_execPage = nullptr;
    DatasetModel* m_exec2Model = nullptr;
    DatasetModel* m_ordersModel = nullptr;
    DatasetModel* m_docsModel = nullptr;
    QCompleter* m_orgCompleter = nullptr;
    QHash<qint64, QString> m_userNames;
    QStringList m_userNameList; // the pick list in its table order
    QStringList m_userIdList;

    bool m_shown = false;           // between FormShow and FormHide
    bool m_handlersAttached = false; // the change handlers of cbOrg and cbInquiryType
    bool m_cleanUpAttached = false;  // the subject clean-up, for new inquiries
    bool m_newAtShow = false;        // the card was opened on a new inquiry
    bool m_orgBound = false;        // cbOrg stands for `declarant` (organisation layout)
    bool m_switchingTab = false;
    bool m_checkingDate = false;
    int m_currentTab = 0;
    bool m_printByDefault = false; // "распечатать" chosen in the card menu, for the whole run
    QDate m_shownRegDate;

public:
    // Controls, named as the behaviour knows them.
    QTabWidget* PageControl1;
    QWidget* tabRegister;
    QWidget* tabExDetails;
    QWidget* tabResult;
    class HistoryPage* tabHistory; // "История": adds, enables and fills its own tab

    QGroupBox* gbGeneral;
    QLabel* lblRegNum;
    QLineEdit* edRegNum;
    QLabel* lblDateReg;
    DateBox* edDateReg;
    QLabel* lblSource;
    QComboBox* cbSource;
    QLabel* lblInquiryType;
    QComboBox* cbInquiryType;
    QLabel* lblTopic;
    QComboBox* cbTopic;
    QPlainTextEdit* edSubject;

    QGroupBox* gbDeclarant;
    QGridLayout* m_declarantGrid;
    QLabel* lblStatus;
    QComboBox* cbStatus;
    QLabel* lblOutNum;
    QLineEdit* edOutNum;
    QLabel* lblOutDate;
    DateBox* edOutDate;
    QLabel* lblFio;
    QComboBox* cbOrg;
    QLabel* lblContact;
    QLineEdit* edContact;
    QLabel* lblAddress;
    QLineEdit* edAddress;
    QToolButton* btnAddress;
    QLabel* lblPhone;
    QLineEdit* edPhone;

    ReadOnlyCheckBox* chbControl;
    ReadOnlyCheckBox* chbUrgent;
    QLabel* lblDueDate;
    DateBox* edDueDate;
    QLabel* lblRegistar;
    QComboBox* cbRegistar;
    QLabel* lblExecs;
    QTableView* grExecs;
    QToolButton* SpeedButton1;
    QToolButton* SpeedButton2;
    QGroupBox* gbDocuments;
    QTableView* grDocs;
    QToolButton* btnAdd;
    QToolButton* btnViewDoc;
    QToolButton* btnSaveDoc;
    QToolButton* btnDel;
    QToolButton* btnSave; // hidden
    QToolButton* btnAddRef;

    // Tab "Исполнение".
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

    // Tab "Результат".
    QGroupBox* gbResult;
    QLabel* lblResult;
    QComboBox* cbResult;
    QLabel* lblSentNum;
    QLineEdit* edSentNum;
    QLabel* lblSentDate;
    DateBox* edSentDate;
    QLabel* lblNotesEx;
    QPlainTextEdit* edNotesEx;
    QLabel* lblSentBy;
    QComboBox* cbSentBy;
    QLabel* lblConsider;
    QComboBox* cbConsider;
    QGroupBox* gbAnswer;
    QLabel* lblTemplate;
    QComboBox* cbTemplate;
    QPushButton* btnAnswer;
    QLabel* lblBrowse;
    QPushButton* btnBrowse;

    QPushButton* btnOk;
    QPushButton* btnCancel;
    QPushButton* btnPrint;
    QToolButton* btnSelect;
    QPushButton* btnShowAnswer;
    QMenu* btnPrintPopup;
    QActionGroup* m_printGroup;
    QAction* pmiFile;
    QAction* pmiPrint;
};

} // namespace velmora
