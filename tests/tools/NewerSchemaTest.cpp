// A database written by a newer version of the program has tables and rules this one does not
// know: the program and every tool refuse it with the versions named, and write nothing.

#include "data/DataModule.h"
#include "data/engine/Database.h"
#include "data/office/SchemaMigrations.h"
#include "app/Resources.h"
#include "support/TestSupport.h"
#include "support/WebService.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QProcessEnvironment>

using namespace velmora;
using velmora::test::TempFolder;

namespace {

// A schema version well above the one this build knows, so every version check treats it as newer.
const int kNewer = kSchemaVersion + 95;

QString refusal()
{
    // The expected refusal: stderr must contain it, and the data module's error must equal it.
    return QStringLiteral("База данных создана более новой версией программы (схема %1, эта программа знает %2)")
        .arg(kNewer)
        .arg(kSchemaVersion);
}

// Every file of the folder with a digest of its bytes: what "nothing written" is checked against
// (the empty answers folders a start makes are no data).
QStringList contents(const QString& folder)
{
    QStringList out;
    // Files only, hidden ones and those in subfolders included, so folders that hold no files
    // never change the result.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        QByteArray digest;
        // A file that cannot be opened is listed with an empty digest, so it still counts as
        // present.
        if (f.open(QIODevice::ReadOnly))
            digest = QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex().left(16);
        out << QDir(folder).relativeFilePath(path) + QLatin1Char(' ') + QString::fromLatin1(digest);
    }
    // Sorted so the order of the directory walk does not matter.
    out.sort();
    return out;
}

} // namespace

// Each program and tool below is started on a folder with the newer schema and must exit normally
// with code 1, print the refusal and leave every file as it was.
TEST(NewerSchema, TheProgramAndEveryToolRefuseIt)
{
    TempFolder folder;
    folder.makeOffice();
    {
        Database db;
        db.open(folder.file(QStringLiteral("inquiry.sdb")));
        db.exec(QStringLiteral("UPDATE v_user SET password = 'plain' WHERE id = 1")); // a start would hash it
        // Only the version is raised; tables and rows stay as makeOffice wrote them.
        db.engine().setSchemaVersion(kNewer);
    }
    installReportTemplates(folder.path()); // shipped files every start puts in place, no data
    // Taken after the templates are installed, so only what a run writes can differ.
    const QStringList before = contents(folder.path());
    const QString base = folder.path();
    const QString out = folder.file(QStringLiteral("out"));
    // One run per program and action, each with arguments it would accept on a current office.
    const struct {
        const char* program;
        QStringList args;
    } runs[] = {
        {"src/velmora", {QStringLiteral("--smoke")}},
        {"tools/velmora-backup", {QStringLiteral("--copy"), base}},
        {"tools/velmora-backup", {QStringLiteral("--archive"), out + QStringLiteral(".zip"), base}},
        {"tools/velmora-history", {QStringLiteral("--head"), base}},
        {"tools/velmora-history", {QStringLiteral("--list"), base}},
        {"tools/velmora-search", {QStringLiteral("--find"), QStringLiteral("стаж"), base}},
        {"tools/velmora-search", {QStringLiteral("--rebuild"), base}},
        {"tools/velmora-report",
         {QStringLiteral("--kind"), QStringLiteral("summary"), QStringLiteral("--from"), QStringLiteral("2026-01-01"),
          QStringLiteral("--to"), QStringLiteral("2026-12-31"), QStringLiteral("--out"), out + QStringLiteral(".xlsx"), base}},
        {"tools/velmora-web", {QStringLiteral("--list"), base}},
        {"tools/velmora-invoice",
         {QStringLiteral("--year"), QStringLiteral("2026"), QStringLiteral("--number"), QStringLiteral("1"), QStringLiteral("--out"),
          out + QStringLiteral(".png"), base}},
        {"tools/velmora-demo",
         {QStringLiteral("--register"), QStringLiteral("1"), QStringLiteral("--password"), QStringLiteral("plain"), base}},
        {"tools/velmora-migrate",
         {QStringLiteral("--to-server"), QStringLiteral("--host"), QStringLiteral("127.0.0.1"), QStringLiteral("--port"),
          QString::number(test::closedPort()), QStringLiteral("--user"), QStringLiteral("clerk"), QStringLiteral("--database"),
          QStringLiteral("inquiry"), base}},
    };
    for (const auto& r : runs) {
        SCOPED_TRACE(std::string(r.program) + " " + r.args.first().toStdString());
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The offscreen platform lets src/velmora start without a display.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p.setProcessEnvironment(env);
        // Started in the office folder itself, so a file written by a run lands where contents()
        // looks.
        p.setWorkingDirectory(base);
        p.start(QStringLiteral(VELMORA_BINARY_DIR "/") + QString::fromLatin1(r.program), r.args);
        ASSERT_TRUE(p.waitForFinished(60000));
        const QString err = QString::fromUtf8(p.readAllStandardError());
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 1) << err.toStdString();
        EXPECT_TRUE(err.contains(refusal())) << err.toStdString();
        // Checked after every run, so the run that wrote a file is the one named by the trace.
        EXPECT_EQ(contents(base), before);
    }
}

// The same on either engine through the data module: refused before anything is read or written.
class NewerSchemaOnBoth : public ::testing::TestWithParam<Backend> {};
// Runs once per engine, and backendName names each instance.
INSTANTIATE_TEST_SUITE_P(Backends, NewerSchemaOnBoth, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         velmora::test::backendName);

TEST_P(NewerSchemaOnBoth, TheDataModuleRefusesIt)
{
    if (GetParam() == Backend::Postgres && !test::testServer())
        GTEST_SKIP() << "no test server (VELMORA_TEST_SERVER): scripts/test starts one";
    TempFolder folder;
    // The backend is chosen before makeOffice, so the office is made on that engine.
    folder.useBackend(GetParam());
    folder.makeOffice();
    {
        Database db;
        folder.openDatabase(db);
        // A plain password acts as a marker: a start would hash it, so finding it unchanged
        // afterwards shows nothing was written.
        db.exec(QStringLiteral("UPDATE v_user SET password = 'plain' WHERE id = 1"));
        db.engine().setSchemaVersion(kNewer);
    }
    DataModule dm(folder.path());
    QString error;
    // error stays empty if no Error is thrown, which fails the comparison below.
    try {
        dm.DataModuleCreate();
    } catch (const Error& e) {
        error = e.text();
    }
    EXPECT_EQ(error, refusal());
    EXPECT_FALSE(dm.isConnected());
    Database db;
    folder.openDatabase(db);
    // Reopened on its own connection, the database still carries the newer version.
    EXPECT_EQ(db.engine().schemaVersion(), kNewer);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT password FROM v_user WHERE id = 1")).toString(), QStringLiteral("plain"));
    if (GetParam() == Backend::Postgres) {
        // A tool on the server office says the same.
        const test::ToolRun r = test::runTool(QStringLiteral("velmora-history"), {QStringLiteral("--head"), folder.path()});
        EXPECT_EQ(r.code, 1);
        EXPECT_TRUE(r.err.contains(refusal())) << r.err.toStdString();
    }
}
