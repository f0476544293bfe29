/*
 * Runs the built velmora-decline tool as a child process, feeding names on standard input. Each
 * input line must come back as one output line: the name itself followed by five tab-separated
 * case forms.
 */
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QProcess>

namespace {

// VELMORA_BINARY_DIR is a compile-time macro giving the build output directory.
QString toolPath() { return QStringLiteral(VELMORA_BINARY_DIR "/tools/velmora-decline"); }

} // namespace

TEST(DeclineTool, PrintsEachNameWithItsFiveCases)
{
    ASSERT_TRUE(QFileInfo::exists(toolPath())) << "build the velmora-decline target first";
    QProcess tool;
    tool.start(toolPath(), {});
    ASSERT_TRUE(tool.waitForStarted());
    // a Windows line end and a name it cannot read must not break the columns
    tool.write(QString::fromUtf8("Иванова Мария Ивановна\r\nООО «Ромашка»\n\nЛев Толстой").toUtf8());
    tool.closeWriteChannel();
    // Allows the tool up to 20 seconds.
    ASSERT_TRUE(tool.waitForFinished(20000));
    EXPECT_EQ(tool.exitCode(), 0);
    EXPECT_EQ(QString::fromUtf8(tool.readAllStandardOutput()),
              QString::fromUtf8("Иванова Мария Ивановна\tИвановой Марии Ивановны\tИвановой Марии Ивановне\t"
                                "Иванову Марию Ивановну\tИвановой Марией Ивановной\tИвановой Марии Ивановне\n"
                                "ООО «Ромашка»\tООО «Ромашка»\tООО «Ромашка»\tООО «Ромашка»\tООО «Ромашка»\tООО «Ромашка»\n"
                                "\t\t\t\t\t\n"
                                "Лев Толстой\tЛьва Толстого\tЛьву Толстому\tЛьва Толстого\tЛьвом Толстым\tЛьве Толстом\n"));
}
