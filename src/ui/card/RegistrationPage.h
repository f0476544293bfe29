#pragma once

#include "data/search/InquirySearch.h"
#include "ui/card/CardPart.h"
#include "ui/widgets/ReadOnlyCheckBox.h"

#include <QDate>
#include <QWidget>

#include <optional>

class QBoxLayout;
class QComboBox;
class QCompleter;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTableView;
class QTimer;
class QToolButton;

namespace velmora {

class AddressForm;
class BirthYearBox;
class DateBox;
class DatasetModel;


// The card's tab "Регистрация": number, kind and subject, the applicant (a citizen or an
// organisation from the organisations book, two layouts), control, due date and the
// responsible executives. Registering users also find the documents group here.
class RegistrationPage : public QWidget, public CardPart {
    Q_OBJECT
public:
    RegistrationPage(CardContext& card, AddressForm* address, QWidget* parent = nullptr);

    // The hint of the subject box, also the subject's name in the required-fields message.
    static QString subjectHint();

    // The organisation named as the applicant, to be counted in the book when the card is saved.
    struct Organisation {
        QString name;
        QString address;
        QString contact;
    };
    std::optional<Organisation> organisationToCount() const;
    // Counts the inquiry in the book and keeps its address and contact there; a name the book
    // does not know is added first when `addMissing` (a new registration being saved).
    void updateOrganisation(const Organisation& org, bool addMissing);

    // The documents group's place on this page, below the executives.
    void hostDocuments(QWidget* group);
    void releaseDocuments(QWidget* group);

    void cardOpened(bool fresh) override;
    void cardReady() override;
    void cardClosing() override;
    void cardClosed() override;
    QList<FocusHook> focusHooks() override;

public Q_SLOTS:
    void cbInquiryTypeChange();
    void cbTopicChange();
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
    // "Прежних обращений: N (последнее — ...)": looked up a moment after the applicant changes.
    void updateEarlier();
    void lblEarlierClick();

private:
    void buildGeneral();
    void buildDeclarant();
    void buildExecutives();
    void bindControls();
    void attachOrganisations();
    bool isLegal(qint64 statusId) const;
    void applySubjectHint();
    // Whether the kind chosen on the card is about a person (its subject is a name).
    bool personKind() const;
    // The kind's default topic, and the topic's default text, for what the clerk has not chosen
    // or typed: a value the card filled in itself may be replaced, one the clerk gave is kept.
    void applyKindDefaults();
    void applyTopicDefaults();
    void showOrgText();
    void setOrgList(bool withList);
    void storeOrgText(const QString& text);
    void syncExecutivesSelection();

    CardContext& m_card;
    AddressForm* m_address;
    DatasetModel* m_execModel = nullptr;
    DatasetModel* m_orgModel = nullptr;
    QCompleter* m_orgCompleter = nullptr;
    QBoxLayout* m_docsHome = nullptr; // where the documents group sits
    QTimer* m_earlierTimer = nullptr;
    QList<InquiryRef> m_earlier;

    bool m_handlersAttached = false; // the change handlers of cbOrg and cbInquiryType
    bool m_cleanUpAttached = false;  // the subject clean-up, for new inquiries
    bool m_orgBound = false;         // cbOrg stands for `declarant` (organisation layout)
    bool m_checkingDate = false;
    QDate m_shownRegDate;
    qint64 m_autoTopic = 0;   // topic the card filled in from the kind, while it stands
    QString m_autoContent;    // text the card filled in from the topic, while it stands

public:
    // Controls, named as the behaviour knows them.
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
    QLabel* lblBirthYear;
    BirthYearBox* edBirthYear;
    QLabel* lblContent;
    QPlainTextEdit* edContent;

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
    QLabel* lblEarlier;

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
};

} // namespace velmora
