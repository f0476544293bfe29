#pragma once

#include <QString>

namespace velmora {

class DataModule;
class Database;
class Dataset;

// Answer templates (`templates`, list zTemplates) and questionnaire templates (`a_templates`,
// list zATpls) of the data module, with their working copies in the template cache:
// "<id>.rtf" and "a_<id>.rtf". A cache file is written from the database only when it is
// missing or cut short (empty, or only the beginning of the template); after that the file is
// what gets filled and edited, and editing reads it back.
class TemplateStore {
public:
    explicit TemplateStore(DataModule& dm);

    // Cache path of the current template, written from the database when missing or cut short. Opens the
    // list when closed and stores a new row first, since the file is named by its id.
    QString AnswerTemplateFile();
    QString QuestionnaireTemplateFile();

    // A new row from an RTF file, named after the file; left unposted.
    // Answer templates apply to topic 1 and any result, questionnaires to any topic.
    void AddTemplateFromFile(const QString& file);
    void AddQuestionnaireFromFile(const QString& file);

    void PostTemplate();
    void PostQuestionnaire();

    // "Копия <name>" with the same content. An answer template keeps topic and result and is
    // stored at once; a questionnaire copy gets no topic and stays unposted.
    void CopyTemplate();
    void CopyQuestionnaire();

    // Loads an edited file into the current row (left unposted). Nothing when the list is closed.
    void ReloadTemplate(const QString& file);
    void ReloadQuestionnaire(const QString& file);

    // id > 0 moves to that template first (nothing happens when it is gone). The cache file of
    // an answer template goes with its row; a questionnaire's cache file stays.
    void DeleteTemplate(qint64 id = 0);
    void DeleteQuestionnaire();

    // Adds the templates that come with the program again, after storing pending edits; one
    // whose content is already stored is not added twice. Returns how many were added.
    int RestoreShippedTemplates();

    // The card's list: templates for any topic or this one, any result or this one and any kind
    // of inquiry or this one; those made for this kind, result and topic come first.
    void OpenAnswerTemplatesFor(qint64 topic, qint64 result, qint64 kind);
    // The templates window lists every template while it is open.
    void ListAllTemplates();
    void RestoreCardCondition();

    // The condition line that the card's list runs with.
    static QString cardCondition();

    // Column positions that the windows and the filling rely on.
    // The kind (inquiry_type, 0 any) was added later, so it comes last.
    enum AnswerColumn { TplId = 0, TplName = 1, TplTopic = 2, TplResult = 3, TplContent = 4, TplKind = 5 };
    enum QuestionnaireColumn { ATplId = 0, ATplName = 1, ATplTopic = 2, ATplContent = 3 };

private:
    QString cacheFile(Dataset& list, const QString& prefix, int contentColumn);
    QString cachePath(const QString& prefix, qint64 id) const;

    DataModule& m_dm;
};

// Reads a whole file for a template's content; throws velmora::Error when it cannot.
QByteArray readTemplateFile(const QString& path);

} // namespace velmora
