#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace velmora {

class DataModule;
class Dataset;
class NameExceptions;

// Named text values for one filling, in the order the documents list them.
using TemplateVariables = QList<QPair<QString, QString>>;

// One archival reference of an answer's "Основание" line.
struct ArchivalReference {
    QString fund;
    QString inventory;
    QString caseNum;
    QString sheets;
};

// The answer letter and the card document of the journal's current inquiry (zInquiry).
//
// documents<year> holds two kinds of rows for an inquiry:
//  - attached files: doc_num, doc_title, doc_ext (".pdf"), user_id; case_num, sheets, fund_num
//    and opis stay NULL. The copy in the attached files folder is named <id><doc_ext>.
//  - archival references: fund_num, opis, case_num, sheets hold fund, inventory, case and
//    sheets; doc_num repeats the fund and doc_ext the inventory, so that a reader taking the
//    second, fourth, fifth and sixth columns by position gets the same four values, and
//    doc_title holds the reference as text for the documents grid.
// A row is a reference when case_num, sheets or fund_num is filled; only references make up
// "Основание", so an attached file never turns into "Ф.12. Оп..pdf". The reports group by
// fund_num and opis by name and see attached files as "fund not given" as before.
class AnswerDocuments {
public:
    explicit AnswerDocuments(DataModule& dm);

    // "<answers>/<year of reg_date>/<kind name>/<reg_id>[_<count>][_a].rtf"; creates the year
    // and kind folders.
    QString AnswerFileName(bool questionnaire = false);

    // The answer variables of the current inquiry, in the documents' order.
    TemplateVariables AnswerVariables(const QString& outputFile);
    // Posts a pending edit of the inquiry, fills the answer template that the inquiry names
    // (template_id) or, without one, the current row of zTemplates, into the answer file and
    // returns its path. The caller opens it.
    QString CreateAnswer();

    // The card variables of the current inquiry, in the documents' order.
    TemplateVariables CardVariables();
    // Fills the questionnaire template of the inquiry's topic (its own before a general one)
    // into the questionnaire file (questionnaire mode) or "<temp>/temp.rtf" and returns the
    // path; the caller opens or prints it. Throws a velmora::Error when no template applies.
    QString PrintCard();

    // Appends an archival reference to the inquiry's documents (zDocs) and stores it. A new
    // inquiry is stored first so the reference can point at it.
    void AddArchivalReference(const ArchivalReference& ref);
    // Whether the current row of a documents list is an archival reference.
    static bool isArchivalReference(const Dataset& docs);
    // The references of the current inquiry in the documents list's order, after storing a
    // pending edit of that list.
    QList<ArchivalReference> ArchivalReferences();

    // --- text rules, usable without an inquiry ---
    // "Ф.12. Оп.3. Д.45. Л.1-10, Д.46. Л.5; Ф.15. ..." (consecutive rows of one fund and
    // inventory share them).
    static QString Basis(const QList<ArchivalReference>& refs);
    // Cuts the bracketed note and the character after it out of *text and returns it.
    static QString CutParenthesisedPart(QString* text);
    // "Адресат" for a citizen or for an organisation with its contact person. A name found
    // among the office's exceptions takes its stored form before the rules.
    static QString CitizenAddressee(const QString& declarant, const NameExceptions* exceptions = nullptr);
    static QString OrganisationAddressee(const QString& organisation, const QString& contact,
                                         const NameExceptions* exceptions = nullptr);
    // ", 1931 года рождения" for a stored year of birth, nothing without one: the words come
    // with the year, so a letter reads whole either way ("Год_рождения_слова").
    static QString BirthYearWords(const QString& birthYear);
    // The name in cases 2..6, the office's exceptions first. A former surname in brackets takes
    // the case where it stands; any other note and a tail ("…, 1931 г.р.") stay as typed.
    static QStringList NameInCases(const QString& name, const NameExceptions* exceptions = nullptr);

private:
    DataModule& m_dm;
};

} // namespace velmora
