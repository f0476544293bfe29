/*
 * Edits two place lists kept as files under the base folder, one line per place, along with the
 * default region, postal index, district and city kept in the settings. PageShow loads the files
 * and settings into the memos and boxes unless the previous save failed; in that case the unsaved
 * text stays. PageSave writes everything back and records in m_unsaved whether that worked. Each
 * time the district or city box gains focus, eventFilter reloads its items from the matching memo,
 * so lines just typed into a memo are offered without saving first.
 */
#include "ui/books/RegionalPage.h"

#include "app/AddressText.h"
#include "app/PlaceLists.h"
#include "app/Settings.h"
#include "data/DataModule.h"
#include "ui/Guard.h"

#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace velmora {

namespace {

// A memo's lines as a list: the memo shows the file's lines joined by breaks, so splitting at
// every break gives them back, an empty last line included.
QStringList memoLines(const QPlainTextEdit* memo)
{
    const QString text = memo->toPlainText();
    // An empty memo gives no lines, because splitting "" would give one empty line. For example,
    // "a\nb\n" gives a, b and an empty last line.
    if (text.isEmpty())
        return {};
    return text.split(QLatin1Char('\n'));
}

QPlainTextEdit* memo(const char* name, QWidget* parent)
{
    auto* m = new QPlainTextEdit(parent);
    m->setObjectName(QLatin1String(name));
    m->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Tab moves on to the next control instead of inserting a tab character into the list.
    m->setTabChangesFocus(true);
    return m;
}

QComboBox* placeBox(const char* name, QWidget* parent)
{
    auto* c = new QComboBox(parent);
    c->setObjectName(QLatin1String(name));
    c->setEditable(true);
    // Typed text stays as the box's edit text and is never added to its items.
    c->setInsertPolicy(QComboBox::NoInsert);
    c->setMinimumContentsLength(20);
    c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    return c;
}

} // namespace

RegionalPage::RegionalPage(DataModule* dm, QWidget* parent) : VocabPage(dm, "tshRegional", 1190, parent)
{
    mCities = memo("mCities", this);
    mRegions = memo("mRegions", this);
    auto* defaults = new QGroupBox(QStringLiteral("По умолчанию"), this);
    cbRegion = placeBox("cbRegion", defaults);
    edIndex = new QLineEdit(defaults);
    edIndex->setObjectName(QStringLiteral("edIndex"));
    edIndex->setMaxLength(6);
    // Sized to the width of seven zeros plus 16 pixels, so the six allowed digits fit without a
    // wide field.
    edIndex->setMaximumWidth(edIndex->fontMetrics().horizontalAdvance(QStringLiteral("0000000")) + 16);
    cbRaion = placeBox("cbRaion", defaults);
    cbCity = placeBox("cbCity", defaults);
    // The page watches their focus events so it can refresh their items from the memos.
    cbRaion->installEventFilter(this);
    cbCity->installEventFilter(this);

    auto* form = new QFormLayout(defaults);
    form->addRow(QStringLiteral("Регион"), cbRegion);
    form->addRow(QStringLiteral("Индекс"), edIndex);
    form->addRow(QStringLiteral("Район"), cbRaion);
    form->addRow(QStringLiteral("Город (нас. пункт)"), cbCity);

    auto* lists = new QGridLayout;
    lists->addWidget(new QLabel(QStringLiteral("Населенные пункты"), this), 0, 0);
    lists->addWidget(new QLabel(QStringLiteral("Муниципальные районы"), this), 0, 1);
    lists->addWidget(mCities, 1, 0);
    lists->addWidget(mRegions, 1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(lists, 1);
    layout->addWidget(defaults);
}

void RegionalPage::PageShow()
{
    // After a failed save the memos keep what could not be written.
    if (!m_unsaved) {
        const QString base = m_dm->values().baseFolder;
        QStringList lines;
        if (loadPlaceList(citiesFile(base), &lines))
            mCities->setPlainText(lines.join(QLatin1Char('\n')));
        lines.clear();
        if (loadPlaceList(regionsFile(base), &lines))
            mRegions->setPlainText(lines.join(QLatin1Char('\n')));
    }
    {
        // The region list is reloaded on each show, while the region typed or chosen before stays
        // in the edit text.
        const QSignalBlocker block(cbRegion);
        const QString shown = cbRegion->currentText();
        cbRegion->clear();
        cbRegion->addItems(countryRegions());
        cbRegion->setEditText(shown);
    }
    // After a failed save the settings are not read again, so the unsaved defaults remain.
    if (m_unsaved)
        return;
    guarded(this, [this] {
        const Settings::Snapshot ini = Settings(m_dm->values().baseFolder).read();
        edIndex->setText(ini.text(IniKey::Index));
        cbRegion->setEditText(ini.text(IniKey::Region));
        cbRaion->setEditText(ini.text(IniKey::Raion));
        cbCity->setEditText(ini.text(IniKey::City));
    });
}

bool RegionalPage::PageHide()
{
    PageSave();
    // The tab may be left all the same: the memos keep the text and the error was shown.
    return true;
}

bool RegionalPage::PageSave()
{
    const bool saved = guarded(this, [this] {
        const QString base = m_dm->values().baseFolder;
        savePlaceList(citiesFile(base), memoLines(mCities));
        savePlaceList(regionsFile(base), memoLines(mRegions));
        Settings(base).setValues({{IniKey::Region, cbRegion->currentText()},
                                  {IniKey::Raion, cbRaion->currentText()},
                                  {IniKey::Index, edIndex->text()},
                                  {IniKey::City, cbCity->currentText()}});
    });
    // The next PageShow reads this flag to decide whether the files and settings may overwrite
    // what is on screen.
    m_unsaved = !saved;
    return saved;
}

bool RegionalPage::eventFilter(QObject* watched, QEvent* event)
{
    // The district and city boxes offer the lines of the memos as they are now.
    // Focus coming back from the box's own list is no entering: the choice made there must stay.
    if (event->type() == QEvent::FocusIn && (watched == cbRaion || watched == cbCity)
        && static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
        auto* box = static_cast<QComboBox*>(watched);
        // The district box takes the municipal districts memo, and the city box takes the
        // settlements memo.
        const QStringList lines = memoLines(box == cbRaion ? mRegions : mCities);
        QStringList items;
        for (int i = 0; i < box->count(); ++i)
            items << box->itemText(i);
        // When the items already match, the box is left alone, so its current index and text stay
        // as they were.
        if (items == lines)
            return VocabPage::eventFilter(watched, event);
        const QSignalBlocker block(box);
        const QString shown = box->currentText();
        box->clear();
        box->addItems(lines);
        // The text shown before the rebuild is put back, because clear() empties it.
        box->setEditText(shown);
    }
    return VocabPage::eventFilter(watched, event);
}

} // namespace velmora
