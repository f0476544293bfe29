/*
 * Checks that `installRussian` makes Qt's own widgets speak Russian even when the runner's locale
 * is C. It does this by reading the texts of a Qt-drawn file dialog, the folder type name, a
 * calendar's month and weekday names and first weekday, and a line edit's context menu.
 */
#include "ui/widgets/DateBox.h"
#include "ui/Russian.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCalendarWidget>
#include <QDialogButtonBox>
#include <QAbstractFileIconProvider>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>

using namespace velmora;

namespace {

// Collects button and label texts with '&' removed, since '&' only marks a mnemonic.
QStringList texts(const QWidget* parent)
{
    QStringList out;
    for (const QAbstractButton* b : parent->findChildren<QAbstractButton*>())
        out << b->text().remove(QLatin1Char('&'));
    for (const QLabel* l : parent->findChildren<QLabel*>())
        out << l->text().remove(QLatin1Char('&'));
    return out;
}

} // namespace

TEST(Russian, TheToolkitSpeaksRussianWhateverTheMachinesLocale)
{
    // Without the translation file nothing below can pass, so the test stops here.
    ASSERT_TRUE(installRussian(*qApp)) << "qtbase_ru.qm not found";
    // The test runner sets a C locale; the program must not follow it.
    EXPECT_EQ(QLocale().language(), QLocale::Russian);

    QFileDialog open(nullptr, QStringLiteral("Выбор файла"));
    // A non-native dialog is built from Qt widgets, which `findChildren` can read.
    open.setOption(QFileDialog::DontUseNativeDialog);
    open.setAcceptMode(QFileDialog::AcceptOpen);
    const QStringList dialog = texts(&open);
    for (const char* expected : {"Открыть", "Отмена", "Имя файла:", "Перейти к:"})
        EXPECT_TRUE(dialog.contains(QString::fromUtf8(expected))) << expected << " in " << dialog.join(" | ").toStdString();
    EXPECT_FALSE(dialog.contains(QStringLiteral("Cancel")));
    EXPECT_EQ(QAbstractFileIconProvider().type(QFileInfo(QDir::tempPath())), QStringLiteral("Папка"));

    QCalendarWidget calendar;
    calendar.setCurrentPage(2026, 1);
    calendar.show();
    QStringList shown;
    for (const QToolButton* b : calendar.findChildren<QToolButton*>())
        shown << b->text();
    EXPECT_TRUE(shown.contains(QStringLiteral("январь"))) << shown.join(" | ").toStdString();
    // Day 1 is Monday in `QLocale`'s numbering.
    EXPECT_EQ(calendar.locale().dayName(1, QLocale::ShortFormat), QStringLiteral("пн"));
    EXPECT_EQ(calendar.firstDayOfWeek(), Qt::Monday);

    QLineEdit edit;
    std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    QStringList items;
    for (const QAction* a : menu->actions())
        items << a->text().section(QLatin1Char('\t'), 0, 0).remove(QLatin1Char('&'));
    EXPECT_TRUE(items.contains(QStringLiteral("Копировать"))) << items.join(" | ").toStdString();
    EXPECT_TRUE(items.contains(QStringLiteral("Вставить")));
}
