/*
 * Runs the journal's quick search over the data module's inquiry dataset: typing moves the cursor,
 * Enter filters or locates, and Escape lifts the filter. The event filter intercepts the line
 * edit's Return, Enter and Escape keys and routes them to edSearchEnter and edSearchEscape, while
 * text changes go to edSearchChange. Dataset calls sit inside guarded, and rowsChanged tells
 * listeners when the set of rows shown has changed.
 */
#include "ui/journal/SearchBox.h"

#include "data/DataModule.h"
#include "data/journal/JournalFilters.h"
#include "ui/Guard.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>

namespace velmora {

SearchBox::SearchBox(QWidget* parent) : QGroupBox(QStringLiteral("Поиск"), parent)
{
    setProperty("helpContext", 1225);
    setObjectName(QStringLiteral("gbSearch"));
    setMaximumWidth(550);
    auto* sl = new QHBoxLayout(this);
    edSearch = new QLineEdit(this);
    edSearch->setObjectName(QStringLiteral("edSearch"));
    edSearch->setClearButtonEnabled(true);
    // Installed so the group box sees the line edit's keys before the line edit does.
    edSearch->installEventFilter(this);
    edSearch->setMinimumWidth(100);
    cbSearchOpts = new QComboBox(this);
    cbSearchOpts->setObjectName(QStringLiteral("cbSearchOpts"));
    cbSearchOpts->addItems({QStringLiteral("по Заявителю"), QStringLiteral("по Рег. №"), QStringLiteral("по Содержанию"),
                            QStringLiteral("по Исх. № заявителя"), QStringLiteral("по Примечанию"),
                            QStringLiteral("по Адресу"), QStringLiteral("по Исх. № архива"),
                            QStringLiteral("по всем полям")});
    cbSearchOpts->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    sl->addWidget(edSearch, 1);
    sl->addWidget(cbSearchOpts);

    connect(edSearch, &QLineEdit::textChanged, this, &SearchBox::edSearchChange);
}

void SearchBox::attach(DataModule* dm)
{
    m_dm = dm;
}

void SearchBox::setPersonSubject(bool person)
{
    cbSearchOpts->setItemText(2, person ? QStringLiteral("по ФИО") : QStringLiteral("по Содержанию"));
}

void SearchBox::clearQuietly()
{
    // The blocker suppresses textChanged until the function ends, so clearing does not run
    // edSearchChange and lift the filter.
    const QSignalBlocker block(edSearch);
    edSearch->clear();
}

void SearchBox::edSearchChange(const QString& text)
{
    if (!m_dm)
        return;
    guarded(this, [&] {
        if (text.isEmpty()) {
            // Emptying the text lifts a filter left by Enter; rowsChanged is sent only if such a
            // filter existed.
            if (m_dm->zInquiry->isFiltered()) {
                m_dm->zInquiry->setFilter({});
                Q_EMIT rowsChanged();
            }
            return;
        }
        // The first character chooses between number and text options. Typing 1 under "по
        // Заявителю" switches to "по Рег. №", and typing a letter under "по Рег. №" switches back
        // to the applicant option. The two outgoing-number options are kept either way.
        const bool digit = text.at(0) >= QLatin1Char('0') && text.at(0) <= QLatin1Char('9');
        const int opt = cbSearchOpts->currentIndex();
        if (!digit && opt == 1)
            cbSearchOpts->setCurrentIndex(0);
        else if (digit && (opt == 0 || opt == 2 || opt == 4 || opt == 5 || opt == 7))
            cbSearchOpts->setCurrentIndex(1);
        // Only the applicant and content options move the cursor while typing; every other option
        // waits for Enter.
        if (cbSearchOpts->currentIndex() == 0)
            m_dm->LocateInquiry(QStringLiteral("declarant"), text);
        else if (cbSearchOpts->currentIndex() == 2)
            m_dm->LocateInquiry(QStringLiteral("subject"), text);
    });
}

void SearchBox::edSearchEnter()
{
    if (!m_dm)
        return;
    const QString text = edSearch->text();
    // The combo index is cast straight to the search option, so the combo's item order must match
    // that enumeration.
    const auto option = filters::SearchOption(cbSearchOpts->currentIndex());
    guarded(this, [&] {
        if (option == filters::SearchOption::RegNumber) {
            m_dm->LocateInquiry(QStringLiteral("reg_id"), text);
            // Locating by number moves the cursor without filtering, so numberLocated is sent
            // instead of rowsChanged.
            Q_EMIT numberLocated();
            return;
        }
        m_dm->zInquiry->setFilter(filters::searchPredicate(*m_dm->zInquiry, option, text));
    });
    if (option != filters::SearchOption::RegNumber)
        Q_EMIT rowsChanged();
}

void SearchBox::edSearchEscape()
{
    if (m_dm && m_dm->zInquiry->isFiltered()) {
        guarded(this, [&] { m_dm->zInquiry->setFilter({}); });
        Q_EMIT rowsChanged();
    }
}

bool SearchBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == edSearch && event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        // Return and the keypad Enter are consumed, so the line edit never receives them.
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            edSearchEnter();
            return true;
        }
        // Escape is consumed as well, so it never reaches the enclosing window.
        if (k->key() == Qt::Key_Escape) {
            edSearchEscape();
            return true;
        }
    }
    return QGroupBox::eventFilter(watched, event);
}

} // namespace velmora
