/*
 * Tests for the address dialog. It reads its town and district pick lists from files in a folder,
 * encoded in cp1251. It takes its default region, town, district and index from Settings once,
 * when it is constructed, and reports a missing list file with a single error message. From its
 * fields it composes one address string. Each test writes the files into its own TempFolder and
 * reads the messages the dialog raised from ScriptedDesktop. runEdit drives the modal edit() by
 * queuing the test's actions on the event loop before edit() starts, so they run while the dialog
 * is up.
 */
#include "app/AddressText.h"
#include "app/Codepage.h"
#include "app/Settings.h"
#include "support/ScriptedDesktop.h"
#include "support/TestSupport.h"
#include "support/UiHelpers.h"
#include "ui/card/AddressForm.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace velmora;
using velmora::test::ScriptedDesktop;
using velmora::test::TempFolder;
using velmora::test::typeText;

namespace {

// The test sources are UTF-8, so every Cyrillic literal goes through fromUtf8 before it is
// compared with widget text.
QString u8(const char* text) { return QString::fromUtf8(text); }

// The exact text of the one error message the dialog raises when a list file cannot be read. The
// missing-file tests compare against it.
const QString kReadError = u8("Ошибка чтения справочника городов и районов.");

// Each test gets a fresh folder and message recorder. Files and settings must be written before
// the AddressForm is constructed, because the form reads them only then.
class AddressDialog : public ::testing::Test {
protected:
    // The text is encoded to cp1251 before it is written, so every test reads the lists through
    // the same code page conversion the program uses. The name is taken as Latin-1, so file names
    // must be plain ASCII.
    void writeList(const char* name, const char* utf8Text) const
    {
        folder.write(QString::fromLatin1(name), cp1251::encode(u8(utf8Text)));
    }

    // Writes the four default keys through Settings in the test folder. Defaults written after the
    // form exists are ignored until the next construction, as
    // DefaultsAreReadOnceAndEveryShowingStartsFromThem relies on.
    void writeDefaults(const char* region, const char* city, const char* raion, const char* index) const
    {
        Settings ini(folder.path());
        ini.setText(IniKey::Region, u8(region));
        ini.setText(IniKey::City, u8(city));
        ini.setText(IniKey::Raion, u8(raion));
        ini.setText(IniKey::Index, u8(index));
    }

    // This is an EXPECT rather than an ASSERT, because ASSERT_* cannot be used in a function that
    // returns a value. A missing name records a failure that shows the object name, and null is
    // still returned.
    template <class T>
    static T* child(QWidget& w, const char* name)
    {
        T* c = w.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }

    // Collects the texts in index order, empty items included, so comparisons check both the file
    // order and blank lines.
    static QStringList items(QComboBox* box)
    {
        QStringList list;
        for (int i = 0; i < box->count(); ++i)
            list << box->itemText(i);
        return list;
    }

    // Runs edit() and acts on the dialog once it is up.
    static bool runEdit(AddressForm& form, QString* address, const std::function<void()>& act)
    {
        // A zero-delay timer fires only once edit() has entered its own event loop, so act() runs
        // against the visible dialog. If act() leaves the dialog open, reject() makes edit()
        // return, so the test does not hang.
        QTimer::singleShot(0, &form, [&form, act] {
            EXPECT_TRUE(form.isVisible());
            act();
            if (form.isVisible()) {
                ADD_FAILURE() << "the dialog did not close";
                form.reject();
            }
        });
        // The result is edit()'s return value. On OK, address holds the composed text; on any
        // other close it is left as passed in.
        return form.edit(address);
    }

    // A fresh temporary folder per test. Its path is passed to every AddressForm, which reads the
    // list files and settings from there.
    TempFolder folder;
    // Collects every message the code under test raises. The tests compare its count and content.
    ScriptedDesktop desktop;
};

} // namespace

TEST_F(AddressDialog, ControlsAndListsInFileOrder)
{
    // LF-only line ends and an empty middle line. The empty line must still appear as an empty
    // item between the two towns.
    writeList("cities.dat", "г. Пермь\n\nс. Ёлкино\n");       // LF only, with an empty line
    // CRLF line ends must yield the same clean items as LF.
    writeList("regions.dat", "Пермский район\r\nКунгурский район\r\n");
    AddressForm form(folder.path());
    form.show();

    // Both list files exist, so construction raises no read-error message.
    EXPECT_TRUE(desktop.messages.isEmpty());
    EXPECT_EQ(form.windowTitle(), u8("Справочник"));
    EXPECT_EQ(child<QGroupBox>(form, "gbAddress")->title(), u8("Полный почтовый адрес"));
    EXPECT_EQ(child<QPushButton>(form, "Button1")->text(), u8("ОК"));
    EXPECT_EQ(items(child<QComboBox>(form, "cbCity")), (QStringList{u8("г. Пермь"), "", u8("с. Ёлкино")}));
    EXPECT_EQ(items(child<QComboBox>(form, "cbRaion")), (QStringList{u8("Пермский район"), u8("Кунгурский район")}));
    // Regions do not come from a file: the box holds the fixed countryRegions() list.
    EXPECT_EQ(items(child<QComboBox>(form, "cbRegion")), countryRegions());
    for (const char* name : {"cbRegion", "cbRaion", "cbCity"})
        EXPECT_TRUE(child<QComboBox>(form, name)->isEditable()) << name;

    // Labels as the clerk reads them; the district row is hidden with its label.
    auto* layout = qobject_cast<QFormLayout*>(child<QGroupBox>(form, "gbAddress")->layout());
    ASSERT_NE(layout, nullptr);
    // Each field paired with the caption its form-layout label must carry.
    const std::pair<const char*, const char*> rows[] = {
        {"cbRegion", "Регион"},     {"cbRaion", "Мун. район"}, {"cbCity", "Город/н.п."},
        {"edAddress", "Улица, дом"}, {"edIndex", "Индекс"},     {"edEmail", "Эл. почта"},
    };
    for (const auto& [name, caption] : rows) {
        auto* field = form.findChild<QWidget*>(QString::fromLatin1(name));
        ASSERT_NE(field, nullptr) << name;
        auto* label = qobject_cast<QLabel*>(layout->labelForField(field));
        ASSERT_NE(label, nullptr) << name;
        EXPECT_EQ(label->text(), u8(caption)) << name;
        // Only the district row is expected hidden; every other field and its label must be
        // visible.
        const bool shown = std::string(name) != "cbRaion";
        EXPECT_EQ(field->isVisible(), shown) << name;
        EXPECT_EQ(label->isVisible(), shown) << name;
    }
}

TEST_F(AddressDialog, MissingPlaceFileIsReportedOnceAtCreation)
{
    struct Case {
        const char* name;
        bool cities;
        bool regions;
        int townCount;
        int districtCount;
    };
    // Each case builds its own folder. The counts show that without the towns file neither combo
    // gets any items, even when the districts file exists.
    const Case cases[] = {
        // Without the towns file the districts are not read either.
        {"towns missing", false, true, 0, 0},
        {"districts missing", true, false, 2, 0},
        {"both missing", false, false, 0, 0},
    };
    for (const Case& c : cases) {
        TempFolder base;
        if (c.cities)
            base.write("cities.dat", cp1251::encode(u8("г. Пермь\r\nг. Кунгур\r\n")));
        if (c.regions)
            base.write("regions.dat", cp1251::encode(u8("Пермский район\r\n")));
        // The recorder is shared across the cases, so it is emptied before each construction.
        desktop.messages.clear();

        AddressForm form(base.path());
        // Exactly one message at construction, even when both files are missing.
        ASSERT_EQ(desktop.messages.size(), 1) << c.name;
        EXPECT_EQ(desktop.messages[0].caption, u8("Внимание")) << c.name;
        EXPECT_EQ(desktop.messages[0].text, kReadError) << c.name;
        EXPECT_EQ(desktop.messages[0].icon, Desktop::Icon::Error) << c.name;
        EXPECT_EQ(child<QComboBox>(form, "cbCity")->count(), c.townCount) << c.name;
        EXPECT_EQ(child<QComboBox>(form, "cbRaion")->count(), c.districtCount) << c.name;

        // Showing it again and again asks nothing more.
        for (int i = 0; i < 2; ++i) {
            form.show();
            form.hide();
        }
        EXPECT_EQ(desktop.messages.size(), 1) << c.name;
    }
}

TEST_F(AddressDialog, TownTypedWithoutTownsFileStillComposes)
{
    // The fixture folder has no list files here, so construction raises the read error once;
    // editing still works without them.
    AddressForm form(folder.path());
    ASSERT_EQ(desktop.messages.size(), 1);
    QString address = u8("старый адрес");
    const bool ok = runEdit(form, &address, [&form] {
        auto* city = child<QComboBox>(form, "cbCity");
        city->lineEdit()->clear();
        typeText(city->lineEdit(), u8("д. Кривцы"));
        QTest::mouseClick(child<QPushButton>(form, "Button1"), Qt::LeftButton);
    });
    EXPECT_TRUE(ok);
    // The town typed by hand is taken into the composed text, and the old address is replaced
    // whole. The street and house stay as their bare prefixes.
    EXPECT_EQ(address, u8("ул. , д. , д. Кривцы, "));
}

TEST_F(AddressDialog, DefaultsAreReadOnceAndEveryShowingStartsFromThem)
{
    writeList("cities.dat", "г. Кудымкар\r\n");
    writeList("regions.dat", "Кудымкарский район\r\n");
    // A region outside the fixed list is taken as it is.
    writeDefaults("Коми-Пермяцкий округ", "г. Кудымкар", "Кудымкарский район", "619000");
    AddressForm form(folder.path());
    // Changes after creation wait for the next start.
    writeDefaults("Пермский край", "г. Пермь", "", "614000");

    auto* region = child<QComboBox>(form, "cbRegion");
    auto* city = child<QComboBox>(form, "cbCity");
    auto* raion = child<QComboBox>(form, "cbRaion");
    auto* street = child<QLineEdit>(form, "edAddress");
    auto* index = child<QLineEdit>(form, "edIndex");
    // The second pass checks that the edits made at the end of the first pass are discarded when
    // the dialog is shown again.
    for (int showing = 0; showing < 2; ++showing) {
        form.show();
        EXPECT_EQ(region->currentText(), u8("Коми-Пермяцкий округ")) << showing;
        EXPECT_EQ(city->currentText(), u8("г. Кудымкар")) << showing;
        EXPECT_EQ(raion->currentText(), u8("Кудымкарский район")) << showing;
        EXPECT_EQ(index->text(), "619000") << showing;
        // The street field starts as the street and house prefixes only, with nothing typed after
        // them.
        EXPECT_EQ(street->text(), u8("ул. , д. ")) << showing;
        // The hidden district from the defaults lands in the address.
        EXPECT_EQ(form.composedAddress(),
                  u8("ул. , д. , г. Кудымкар, Кудымкарский район, Коми-Пермяцкий округ, 619000")) << showing;

        // Whatever the clerk leaves behind is gone at the next showing.
        street->setText(u8("ул. Ленина, д. 1"));
        // setEditText changes only the shown town text, the way typing into the editable combo
        // would.
        city->setEditText(u8("с. Юсьва"));
        // Picks an entry of the fixed region list other than the default.
        region->setCurrentIndex(5);
        index->setText("000000");
        form.hide();
    }
}

TEST_F(AddressDialog, OkReplacesTheAddressWithTheComposedText)
{
    writeList("cities.dat", "г. Пермь\r\nг. Кунгур\r\n");
    // An empty districts file is valid: no message is raised, as checked at the end.
    writeList("regions.dat", "");
    writeDefaults("Пермский край", "г. Пермь", "", "614000");
    AddressForm form(folder.path());

    QString address = u8("старый адрес");
    const bool ok = runEdit(form, &address, [&form] {
        auto* street = child<QLineEdit>(form, "edAddress");
        // The cursor waits after "ул. " for the street name; the house goes at the end.
        typeText(street, u8("Ленина"));
        QTest::keyClick(street, Qt::Key_End);
        typeText(street, u8("5"));
        // Index 1 is the second town in file order.
        child<QComboBox>(form, "cbCity")->setCurrentIndex(1);
        QTest::mouseClick(child<QPushButton>(form, "Button1"), Qt::LeftButton);
    });
    EXPECT_TRUE(ok);
    // The region and index come from the defaults. The empty default district leaves no empty part
    // between the town and the region.
    EXPECT_EQ(address, u8("ул. Ленина, д. 5, г. Кунгур, Пермский край, 614000"));
    EXPECT_TRUE(desktop.messages.isEmpty());
}

TEST_F(AddressDialog, ClosingWithoutOkLeavesTheAddressUnchanged)
{
    writeList("cities.dat", "г. Пермь\r\n");
    writeList("regions.dat", "");
    writeDefaults("Пермский край", "г. Пермь", "", "614000");
    AddressForm form(folder.path());

    // Two ways to close without OK, each run against the same form in turn.
    const std::pair<const char*, std::function<void()>> ways[] = {
        {"title bar", [&form] { form.close(); }},
        {"Escape", [&form] { QTest::keyClick(child<QLineEdit>(form, "edAddress"), Qt::Key_Escape); }},
    };
    for (const auto& way : ways) {
        const char* name = way.first;
        const std::function<void()>& close = way.second; // clang 14 cannot capture a structured binding
        QString address = u8("ул. Мира, д. 2, г. Пермь, Пермский край, 614000");
        // close is captured by reference. The lambda runs before this iteration ends, while way is
        // still alive.
        const bool ok = runEdit(form, &address, [&form, &close] {
            child<QLineEdit>(form, "edAddress")->setText(u8("ул. Другая, д. 9"));
            close();
        });
        // Closing without OK makes edit() return false. The street typed in the dialog must not
        // reach the address.
        EXPECT_FALSE(ok) << name;
        EXPECT_EQ(address, u8("ул. Мира, д. 2, г. Пермь, Пермский край, 614000")) << name;
    }
}
