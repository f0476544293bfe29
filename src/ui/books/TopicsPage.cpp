/*
 * A vocabulary page over the v_topic query. It shows a one-column grid of topic names beside a
 * name field and a default-content text box, all working on the same dataset row: the grid through
 * DatasetModel, the fields through DataBinder. PageShow opens the dataset, and PageHide closes it
 * only after postPending has stored any pending edit. updateControls follows every cursor, reset
 * and state change, so the editors track whether a row is available.
 */
#include "ui/books/TopicsPage.h"

#include "data/DataModule.h"
#include "data/journal/ReferenceUse.h"
#include "ui/widgets/DataBinder.h"
#include "ui/widgets/DatasetModel.h"
#include "ui/Guard.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace velmora {

TopicsPage::TopicsPage(DataModule* dm, QWidget* parent) : VocabPage(dm, "tshTopics", 1160, parent)
{
    zTopics = new Dataset(dm->db(), QStringLiteral("zTopics"), this);
    zTopics->setSql(QStringLiteral("SELECT * FROM v_topic"));

    m_model = new DatasetModel(zTopics, this);
    ColumnSpec name{QStringLiteral("topic_name"), QStringLiteral("Тема"), 240};
    // Grid edits and edTName write the same topic_name field of the same row.
    name.editable = true;
    m_model->setColumns({name});
    grTopics = makeGrid("grTopics", m_model, zTopics);
    grTopics->setMinimumWidth(240);
    btnNewTopic = smallButton("btnNewTopic", QStringLiteral("Добавить"), QStringLiteral("Новая тема"), this);
    btnDelTopic = smallButton("btnDelTopic", QStringLiteral("Удалить"), QStringLiteral("Удалить тему"), this);

    edTName = new QLineEdit(this);
    edTName->setObjectName(QStringLiteral("edTName"));
    auto* hint = new QLabel(QStringLiteral("Вы также можете указать текст, который будет автоматически вставлен в поле "
                                           "«Содержание» при выборе данной темы"),
                            this);
    hint->setWordWrap(true);
    edDefaultContent = new QPlainTextEdit(this);
    edDefaultContent->setObjectName(QStringLiteral("edDefaultContent"));
    // Tab moves focus out of the text box instead of typing a tab character into the stored
    // content.
    edDefaultContent->setTabChangesFocus(true);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Наименование"), edTName);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnNewTopic);
    buttons->addWidget(btnDelTopic);
    buttons->addStretch();
    auto* left = new QVBoxLayout;
    left->addWidget(grTopics, 1);
    left->addLayout(buttons);
    auto* right = new QVBoxLayout;
    right->addLayout(form);
    right->addWidget(hint);
    right->addWidget(edDefaultContent, 1);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left, 2);
    layout->addLayout(right, 3);

    m_binder = new DataBinder(zTopics, this);
    m_binder->bindLineEdit(edTName, QStringLiteral("topic_name"));
    m_binder->bindPlainText(edDefaultContent, QStringLiteral("default_content"));

    connect(btnNewTopic, &QPushButton::clicked, this, &TopicsPage::btnNewTopicClick);
    connect(btnDelTopic, &QPushButton::clicked, this, &TopicsPage::btnDelTopicClick);
    // All three signals funnel into updateControls, so enabling follows cursor moves, reloads and
    // the switch into or out of editing alike.
    connect(zTopics, &Dataset::currentChanged, this, &TopicsPage::updateControls);
    connect(zTopics, &Dataset::reset, this, &TopicsPage::updateControls);
    connect(zTopics, &Dataset::stateChanged, this, &TopicsPage::updateControls);
    updateControls();
}

void TopicsPage::PageShow()
{
    guarded(this, [this] {
        zTopics->open();
        // Refresh after open so the bound fields show the row the cursor landed on, not the state
        // from before the page was hidden.
        m_binder->refresh();
    });
    updateControls();
}

bool TopicsPage::PageHide()
{
    // A refused row stays open with the user's text rather than being closed away.
    if (!postPending(zTopics))
        return false;
    // Closing comes only after a successful post, so nothing unposted is discarded here.
    zTopics->close();
    return true;
}

bool TopicsPage::PageSave()
{
    return postPending(zTopics);
}

void TopicsPage::updateControls()
{
    // A row counts when the cursor is on a record or a new one is being edited. For example, an
    // open but empty dataset has recNo -1 and no edit, so only "Добавить" stays enabled.
    const bool row = zTopics->isOpen() && (zTopics->recNo() >= 0 || zTopics->isEditing());
    for (QWidget* w : std::initializer_list<QWidget*>{edTName, edDefaultContent, btnDelTopic})
        w->setEnabled(row);
    btnNewTopic->setEnabled(zTopics->isOpen());
}

void TopicsPage::btnNewTopicClick()
{
    guarded(this, [this] {
        // If the pending row can't be posted, no new row is added, so the user's unsaved text
        // stays in front of them.
        if (!postPending(zTopics))
            return;
        zTopics->append();
        m_binder->refresh();
        edTName->setFocus();
    });
}

void TopicsPage::btnDelTopicClick()
{
    guarded(this, [this] {
        // The binder is refreshed only when deleteReference reports true. The prompt names the
        // topic read from the current row before deletion.
        if (deleteReference(zTopics, Reference::Topic, QStringLiteral("Удаление темы"),
                            QStringLiteral("Если на указанную тему были зарегистрированы обращения удалять её крайне НЕ "
                                           "рекомендуется\r\nВы действительно хотите удалить тему: ")
                                + zTopics->text(QStringLiteral("topic_name")) + QLatin1Char('?'),
                            QString(),
                            Desktop::Icon::Warning))
            m_binder->refresh();
    });
}

} // namespace velmora
