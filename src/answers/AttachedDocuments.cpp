#include "answers/AttachedDocuments.h"

#include "app/Error.h"
#include "app/Platform.h"
#include "data/history/ChangeHistory.h"
#include "data/DataModule.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace velmora {

namespace {

// Replaces the target with a copy of the source; false when that cannot be done.
bool copyReplacing(const QString& source, const QString& target)
{
    if (QFileInfo(source).canonicalFilePath() == QFileInfo(target).canonicalFilePath() && QFileInfo::exists(target))
        return true;
    const QString temp = target + QStringLiteral(".part");
    QFile::remove(temp);
    if (!QFile::copy(source, temp))
        return false;
    QFile::setPermissions(temp, QFile::permissions(temp) | QFile::WriteOwner);
    // One step: a crash never leaves the document missing between removing the old copy and
    // renaming the new one in.
    if (!platform::renameOver(temp, target)) {
        QFile::remove(temp);
        return false;
    }
    return true;
}

} // namespace

QString DocNumberFromFileName(const QString& fileName)
{
    int start = -1;
    for (int i = 0; i < fileName.size(); ++i) {
        if (fileName.at(i) >= QLatin1Char('0') && fileName.at(i) <= QLatin1Char('9')) {
            start = i;
            break;
        }
    }
    if (start < 0)
        return {};
    int end = start;
    while (end < fileName.size() && fileName.at(end) != QLatin1Char(' ') && fileName.at(end) != QLatin1Char('.'))
        ++end;
    return fileName.mid(start, end - start);
}

QString storedDocumentPath(const DataModule& dm)
{
    const Dataset& docs = *dm.zDocs;
    return dm.values().attachedFolder + QString::number(docs.integer(QStringLiteral("id")))
        + docs.text(QStringLiteral("doc_ext"));
}

void AttachDocument(DataModule& dm, const QString& source)
{
    const QFileInfo info(source);
    if (!info.isFile())
        return;
    Dataset& docs = *dm.zDocs;
    if (!docs.isOpen())
        docs.open();
    // A row appended just before and left untouched is replaced by this one.
    if (docs.state() == Dataset::State::Insert && !docs.isModified())
        docs.cancel();
    const QString name = info.fileName();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    docs.append();
    docs.setValue(QStringLiteral("doc_num"), DocNumberFromFileName(name));
    docs.setValue(QStringLiteral("doc_title"), dot > 0 ? name.left(dot) : name);
    docs.setValue(QStringLiteral("doc_ext"), dot > 0 ? name.mid(dot) : QString());
    docs.setValue(QStringLiteral("user_id"), dm.user().id);
    docs.post();
    QDir().mkpath(dm.values().attachedFolder);
    const QString target = storedDocumentPath(dm);
    if (!copyReplacing(source, target)) {
        docs.remove();
        throw Error(QStringLiteral("Не удалось скопировать файл «%1» в папку %2. Документ не прикреплён.")
                        .arg(source, QDir::toNativeSeparators(dm.values().attachedFolder)));
    }
    if (ChangeHistory* h = dm.history())
        h->note(QLatin1String(history::kAttach), dm.workingYear(), docs.integer(QStringLiteral("inquiry_id")),
                {{QStringLiteral("file"), name}, {QStringLiteral("document"), docs.integer(QStringLiteral("id"))}});
}

void ExtractDocument(const DataModule& dm, const QString& target)
{
    const QString stored = storedDocumentPath(dm);
    if (!QFileInfo::exists(stored))
        throw Error(QStringLiteral("Файл документа не найден: %1").arg(QDir::toNativeSeparators(stored)));
    if (!copyReplacing(stored, target))
        throw Error(QStringLiteral("Не удалось скопировать документ в %1").arg(QDir::toNativeSeparators(target)));
}

void AnswerFromFile(DataModule& dm, const QString& source, const QString& answerPath)
{
    if (!copyReplacing(source, answerPath))
        throw Error(QStringLiteral("Не удалось скопировать файл «%1» в %2. Ответ не изменён.")
                        .arg(source, QDir::toNativeSeparators(answerPath)));
    Dataset& q = *dm.zInquiry;
    q.setValue(QStringLiteral("template_id"), 0);
    q.post();
    if (ChangeHistory* h = dm.history())
        h->note(QLatin1String(history::kAnswerFile), dm.workingYear(), q.integer(QStringLiteral("id")),
                {{QStringLiteral("file"), QFileInfo(source).fileName()},
                 {QStringLiteral("answer"), QFileInfo(answerPath).fileName()}});
}

bool answerReadOnlyFor(quint16 role, quint16 userId, qint64 responsibleExecutive)
{
    if (role >= RoleAllInquiries)
        return false;
    return responsibleExecutive != qint64(userId);
}

void setReadOnly(const QString& path, bool readOnly)
{
    const QFile::Permissions now = QFile::permissions(path);
    const bool isReadOnly = !(now & QFile::WriteOwner);
    if (isReadOnly == readOnly)
        return;
    QFile::setPermissions(path, readOnly ? (now & ~(QFile::WriteOwner | QFile::WriteUser))
                                         : (now | QFile::WriteOwner | QFile::WriteUser));
}

} // namespace velmora
