#include "answers/TemplateStore.h"

#include "app/Codepage.h"
#include "app/Error.h"
#include "app/Resources.h"
#include "data/DataModule.h"
#include "data/office/ShippedTemplates.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace velmora {

namespace {

const QString kCopyPrefix = QStringLiteral("Копия ");

void ensureOpen(Dataset& list)
{
    if (!list.isOpen())
        list.open();
}

// Posts only when there is a pending edit, so calling it with nothing to store does nothing.
void postPending(Dataset& list)
{
    if (list.isOpen() && list.isEditing())
        list.post();
}

// Keeps everything before the last dot, so "Ответ.v2.rtf" gives the name "Ответ.v2".
QString nameOfFile(const QString& file)
{
    return QFileInfo(file).completeBaseName();
}

// A cache file that is empty or holds only the first part of its template was cut short by a
// full disk; filling from it would give empty or broken letters. An edited working copy is
// different from the template, whatever its length, and stays.
bool cutShort(const QString& path, const QByteArray& content)
{
    const QFileInfo info(path);
    // A file as long as the content or longer is never cut short; with 10 000 bytes stored, a 3
    // 000-byte file counts only when the content begins with exactly those bytes. When the content
    // itself is empty, an empty file is 0 >= 0 and stays.
    if (!info.isFile() || info.size() >= content.size())
        return false;
    QFile f(path);
    // A file that cannot be read is kept rather than overwritten.
    if (!f.open(QIODevice::ReadOnly))
        return false;
    return content.startsWith(f.readAll());
}

// A working copy that is a letter shipped earlier, never edited, while the database holds
// another one (its successor, or the office's own): the copy is out of date.
bool retiredCopy(const QString& path, const QByteArray& content)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray copy = f.readAll();
    // A copy identical to the stored content is never replaced, whatever it is.
    return copy != content && isRetiredTemplate(copy);
}

} // namespace

QByteArray readTemplateFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Не удалось открыть файл шаблона %1: %2")
                        .arg(QDir::toNativeSeparators(path), f.errorString()));
    return f.readAll();
}

TemplateStore::TemplateStore(DataModule& dm) : m_dm(dm) {}

QString TemplateStore::cachePath(const QString& prefix, qint64 id) const
{
    QString folder = m_dm.values().templateCache;
    // With the folder "C:/cache", prefix "a_" and id 7, the path is "C:/cache/a_7.rtf".
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder + prefix + QString::number(id) + QStringLiteral(".rtf");
}

QString TemplateStore::cacheFile(Dataset& list, const QString& prefix, int contentColumn)
{
    ensureOpen(list);
    // A new row is stored first because the cache file is named by the id it gets.
    if (list.state() == Dataset::State::Insert)
        list.post();
    // Column 0 holds the id; without a current row or id there is no file name.
    if (list.recNo() < 0 || list.isNull(0))
        throw Error(QStringLiteral("Не выбран шаблон"));
    const QString path = cachePath(prefix, list.integer(0));
    const QByteArray content = list.value(contentColumn).toByteArray();
    // The checks run in order and stop at the first hit, so a missing file is never opened.
    if (!QFileInfo::exists(path) || cutShort(path, content) || retiredCopy(path, content)) {
        // The cache folder may not exist yet on first use.
        QDir().mkpath(QFileInfo(path).absolutePath());
        cp1251::writeFileAtomically(path, content);
    }
    return path;
}

QString TemplateStore::AnswerTemplateFile()
{
    return cacheFile(*m_dm.zTemplates, QString(), TplContent);
}

QString TemplateStore::QuestionnaireTemplateFile()
{
    return cacheFile(*m_dm.zATpls, QStringLiteral("a_"), ATplContent);
}

void TemplateStore::AddTemplateFromFile(const QString& file)
{
    // Read first: an unreadable file must not leave an empty row behind.
    const QByteArray content = readTemplateFile(file);
    Dataset& list = *m_dm.zTemplates;
    ensureOpen(list);
    list.append();
    list.setValue(TplName, nameOfFile(file));
    list.setValue(TplTopic, 1);
    list.setValue(TplResult, 0);
    list.setValue(TplContent, content);
    // The kind is set only when the list has that column.
    if (list.fieldCount() > TplKind)
        list.setValue(TplKind, 0);
}

void TemplateStore::AddQuestionnaireFromFile(const QString& file)
{
    const QByteArray content = readTemplateFile(file);
    Dataset& list = *m_dm.zATpls;
    ensureOpen(list);
    list.append();
    list.setValue(ATplName, nameOfFile(file));
    list.setValue(ATplTopic, 0);
    list.setValue(ATplContent, content);
}

void TemplateStore::PostTemplate()
{
    postPending(*m_dm.zTemplates);
}

void TemplateStore::PostQuestionnaire()
{
    postPending(*m_dm.zATpls);
}

void TemplateStore::CopyTemplate()
{
    Dataset& list = *m_dm.zTemplates;
    // Nothing happens when the list is closed, or when there is no current row and no row being
    // edited.
    if (!list.isOpen() || (list.recNo() < 0 && !list.isEditing()))
        return;
    const QString name = list.text(TplName);
    const QVariant topic = list.value(TplTopic);
    const QVariant result = list.value(TplResult);
    // An invalid QVariant marks a list without the kind column, so the copy sets no kind.
    const QVariant kind = list.fieldCount() > TplKind ? list.value(TplKind) : QVariant();
    const QByteArray content = list.value(TplContent).toByteArray();
    list.append();
    list.setValue(TplName, kCopyPrefix + name);
    list.setValue(TplTopic, topic);
    list.setValue(TplResult, result);
    list.setValue(TplContent, content);
    if (kind.isValid())
        list.setValue(TplKind, kind);
    // Only the answer template copy is posted here; the questionnaire copy below stays pending.
    list.post();
}

void TemplateStore::CopyQuestionnaire()
{
    Dataset& list = *m_dm.zATpls;
    if (!list.isOpen() || (list.recNo() < 0 && !list.isEditing()))
        return;
    const QString name = list.text(ATplName);
    const QByteArray content = list.value(ATplContent).toByteArray();
    list.append();
    list.setValue(ATplName, kCopyPrefix + name);
    list.setValue(ATplContent, content);
}

void TemplateStore::ReloadTemplate(const QString& file)
{
    Dataset& list = *m_dm.zTemplates;
    if (!list.isOpen() || (list.recNo() < 0 && !list.isEditing()))
        return;
    list.setValue(TplContent, readTemplateFile(file));
}

void TemplateStore::ReloadQuestionnaire(const QString& file)
{
    Dataset& list = *m_dm.zATpls;
    if (!list.isOpen() || (list.recNo() < 0 && !list.isEditing()))
        return;
    list.setValue(ATplContent, readTemplateFile(file));
}

void TemplateStore::DeleteTemplate(qint64 id)
{
    Dataset& list = *m_dm.zTemplates;
    if (!list.isOpen())
        return;
    // A template that cannot be found is not deleted; the current row is not touched instead.
    if (id > 0 && !list.locateId(id))
        return;
    // When the row is still being inserted, the edit is dropped.
    if (list.state() == Dataset::State::Insert) {
        list.cancel(); // never stored, so it has no cache file either
        return;
    }
    if (list.recNo() < 0)
        return;
    // The cache file is removed before the row, while its id can still be read.
    const QString path = cachePath(QString(), list.integer(TplId));
    if (QFileInfo::exists(path))
        QFile::remove(path);
    list.remove();
}

void TemplateStore::DeleteQuestionnaire()
{
    Dataset& list = *m_dm.zATpls;
    if (list.isOpen())
        list.remove();
}

QString TemplateStore::cardCondition()
{
    // The letters made for this very kind, result and topic first, the general ones after them.
    return QStringLiteral("WHERE topic_id IN (0, :topic) AND result_id IN (0, :result) AND "
                          "COALESCE(inquiry_type, 0) IN (0, :kind) "
                          "ORDER BY COALESCE(inquiry_type, 0) DESC, result_id DESC, topic_id DESC, id");
}

void TemplateStore::OpenAnswerTemplatesFor(qint64 topic, qint64 result, qint64 kind)
{
    Dataset& list = *m_dm.zTemplates;
    // The list is closed before its condition and parameters change, and reopened so that it runs
    // with them.
    list.close();
    list.setLine(1, cardCondition());
    list.setParam(QStringLiteral("topic"), topic);
    list.setParam(QStringLiteral("result"), result);
    list.setParam(QStringLiteral("kind"), kind);
    list.open();
}

void TemplateStore::ListAllTemplates()
{
    Dataset& list = *m_dm.zTemplates;
    // The condition line becomes a blank, so the list is opened without the card's filter.
    list.setLine(1, QStringLiteral(" "));
    list.open();
}

void TemplateStore::RestoreCardCondition()
{
    m_dm.zTemplates->setLine(1, cardCondition());
}

int TemplateStore::RestoreShippedTemplates()
{
    // Pending edits are stored before the shipped templates are added, and open lists are
    // refreshed afterwards so the new rows show.
    PostTemplate();
    PostQuestionnaire();
    const int added = addMissingShippedTemplates(m_dm.db());
    for (Dataset* list : {m_dm.zTemplates, m_dm.zATpls})
        if (list->isOpen())
            list->refresh();
    return added;
}

} // namespace velmora
