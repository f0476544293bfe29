#pragma once

#include "DemoOptions.h"
#include "DemoRandom.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>

#include <vector>

namespace velmora {
class Database;
}

namespace velmora::demo {

// One executive of a planned inquiry; `order` is the assignment given to him, if any.
struct PlannedExecutive {
    qint64 userId = 0;
    QDate start;
    QDate end; // invalid while he is still working on it
    QString order;
};

// An archival reference cited in the answer.
struct PlannedDocument {
    QString fund;
    QString inventory;
    QString caseNumber;
    QString sheets;
    QString title;
    qint64 userId = 0;
};

// Everything one inquiry is stored with. Kept apart from the storing so that the same plan can
// later be registered through the program's own register operations instead of plain INSERTs.
struct PlannedInquiry {
    int regId = 0;
    QDate regDate;
    int kind = 0;
    int sourceId = 0;
    QString subject;
    QString birthYear;
    int topicId = 0;
    QString content;
    QString declarant;
    QString declarantContact;
    int statusId = 1;
    QString outNumber;
    QDate outDate;
    QString address;
    QString phone;
    bool urgent = false;
    bool control = false;
    double prepaid = 0;
    int resultId = 0;
    QDate resultDate;
    qint64 userId = 0; // responsible executive, 0 = none yet
    int sentById = 0;
    QString sentNumber;
    QString notesExec;
    QString notes;
    int docsCount = 0;
    int usedCount = 0;
    int copiesCount = 0;
    int listsCount = 0;
    double price = 0;
    qint64 registrarId = 0;
    int count = 0; // duplicate number; 0 = NULL (the first registration of its number)
    bool notified = false;
    QDate dueDate;
    int organisation = -1; // index into organisations() when one is the applicant

    QList<PlannedExecutive> executives;
    QList<PlannedDocument> documents;
};

struct DemoUserInfo {
    qint64 id = 0;
    QString name;
    QString password;
    int role = 0;
    bool hidden = false;
};

struct DemoYearInfo {
    int year = 0;
    int inquiries = 0;
    int withResult = 0;
    int late = 0;     // answered after the due date
    int open = 0;
    int overdue = 0;  // open and past the due date
    int dueSoon = 0;  // open and within the kind's warning period
    int unnotified = 0;
    int duplicates = 0;
    int executives = 0;
    int orders = 0;
    int documents = 0;
};

struct DemoSummary {
    QString folder;
    QList<DemoUserInfo> users;
    QList<DemoYearInfo> years;
    int organisations = 0;
    QStringList files;
    qint64 elapsedMs = 0;
};

// Builds a ready base folder: configuration, schema scripts, database with users, reference
// rows, organisations and two years of inquiries, and the place lists.
class DemoBuilder {
public:
    explicit DemoBuilder(DemoOptions options);

    // Throws velmora::Error with a Russian text. A database left half-made by a failure is
    // removed, so that a second run does not need --force.
    DemoSummary build();

    static QString describe(const DemoSummary& summary);
    static QString roleName(int role);

private:
    struct Kind {
        int id = 0;
        QString name;
        int term = 30;
        int basedOn = 2;
        int topicDefault = 0;
        bool ownNumbering = false;
        int warn = 5;
    };
    struct Person {
        QString family; // masculine form of the surname, shared by relatives
        QString surname;
        QString firstName;
        QString patronymic;
        bool female = false;
        int birthYear = 0;
        QString fullName() const;
    };

    void prepareFolder();
    void buildContents();
    void writeFiles();
    void writeWebInquiries();
    void createDatabase();
    void fillSharedTables(Database& db);
    void readReferences(Database& db);
    void planYear(int year, const QDate& from, const QDate& to, int count);
    PlannedInquiry planRegistration(const QDate& regDate);
    void planExecution(PlannedInquiry& q);
    void storeYear(Database& db, int year, std::vector<PlannedInquiry>& plan);
    void storeOrganisations(Database& db);
    DemoYearInfo describeYear(int year, const std::vector<PlannedInquiry>& plan) const;

    Person makePerson(int bornFrom, int bornTo);
    Person relativeOf(const Person& p);
    QString personAddress();
    QString mobilePhone();
    QString fillPattern(const QString& pattern, const QString& family, int bornIn = 0);
    int chooseTopic(const Kind& kind, QString* family);
    int chooseExecutive(const QDate& onDate, qint64 except);
    int legalStatusFor(const QString& statusName) const;
    const Kind& kindOf(int id) const;
    QString outgoingNumber(); // an organisation's outgoing letter number

    QString filePath(const QString& name) const;

    DemoOptions m_options;
    DemoRandom m_random;
    QDate m_today;
    bool m_createdDatabase = false;
    DemoSummary m_summary;

    // Read back from the new database, so the data follows whatever the scripts ship.
    QList<Kind> m_kinds;
    std::vector<int> m_kindWeights;
    QList<int> m_topicIds;
    QHash<int, QString> m_familyOfTopic;
    QHash<QString, QList<int>> m_topicsOfFamily;
    QList<int> m_sourceIds;
    std::vector<int> m_sourceWeights;
    QList<int> m_resultIds;
    std::vector<int> m_resultWeights;
    QList<int> m_sentByIds;
    std::vector<int> m_sentByWeights;
    int m_personStatus = 1;
    QList<QPair<int, QString>> m_legalStatuses;

    struct StaffRow {
        qint64 id = 0;
        int role = 0;
        bool hidden = false;
        int executiveWeight = 0;
        int registrarWeight = 0;
    };
    QList<StaffRow> m_staff; // administrator first
    QDate m_dismissal;       // the hidden executive's last day

    std::vector<PlannedInquiry> m_plan[2]; // previous year, current year
    int m_sentCounter = 0;
};

} // namespace velmora::demo
