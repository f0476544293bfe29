/*
 * Edits the kinds of inquiries: a list of names on the left, and on the right editors bound to the
 * current record. Those editors cover base type, numbering, number format, editable number, terms
 * and default topic. Each showing re-reads the kinds and the topic list and draws a new sample
 * number for the format preview. Edits stay in the dataset until a move, hiding or saving posts
 * them. One button adds a record with defaults; another deletes one after showing how many
 * inquiries use it.
 */
#include "ui/books/InqTypesPage.h"

#include "data/DataModule.h"
#include "data/journal/ReferenceUse.h"
#include "ui/widgets/DataBinder.h"
#include "ui/widgets/DatasetModel.h"
#include "ui/Guard.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTableView>
#include <QVBoxLayout>

namespace velmora {

namespace {

template <class W>
W* named(W* w, const char* name)
{
    w->setObjectName(QLatin1String(name));
    return w;
}

QLineEdit* daysEdit(const char* name, QWidget* parent)
{
    // Accepts only 0 to 255; the box is sized for five digits plus 16 pixels of frame.
    auto* e = named(new QLineEdit(parent), name);
    // Terms are whole days; the journal keeps them in one byte.
    e->setValidator(new QIntValidator(0, 255, e));
    e->setMaximumWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 16);
    return e;
}

} // namespace

InqTypesPage::InqTypesPage(DataModule* dm, QWidget* parent) : VocabPage(dm, "tshInqTypes", 1150, parent)
{
    zSet = new Dataset(dm->db(), QStringLiteral("zSet"), this);
    // New kinds start from the table's defaults, shown so the administrator sees what is stored.
    zSet->onNewRecord = [](Dataset& ds) {
        ds.setValue(QStringLiteral("due_default"), 30);
        ds.setValue(QStringLiteral("due_warn"), 5);
        // These keys match the combo items below: based_on 2 shows "тематический" and
        // own_numeration 0 shows "общая".
        ds.setValue(QStringLiteral("based_on"), 2);
        ds.setValue(QStringLiteral("own_numeration"), 0);
        ds.setValue(QStringLiteral("num_editable"), 0);
        ds.setValue(QStringLiteral("topic_default"), 0);
        ds.setValue(QStringLiteral("prefix"), QString());
        ds.setValue(QStringLiteral("suffix"), QString());
    };
    // An emptied term is no term, not an empty text in a number column.
    zSet->beforePost = [](Dataset& ds) {
        // In each of the two term fields, a blank or spaces-only entry is stored as 0, so
        // edWarnDays left as "  " posts 0.
        for (const char* f : {"due_default", "due_warn"}) {
            const QString name = QLatin1String(f);
            if (ds.value(name).toString().trimmed().isEmpty())
                ds.setValue(name, 0);
        }
    };

    m_model = new DatasetModel(zSet, this);
    m_model->setColumns({{QStringLiteral("name"), QStringLiteral("Вид обращения"), 200}});
    grITypes = makeGrid("grITypes", m_model, zSet);
    // The grid only selects; names change through edIName, and this overrides the edit triggers
    // makeGrid set.
    grITypes->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grITypes->setMinimumWidth(220);
    btnNewIType = smallButton("btnNewIType", QStringLiteral("Добавить"), QStringLiteral("Новый вид обращений"), this);
    btnDelIType = smallButton("btnDelIType", QStringLiteral("Удалить"), QStringLiteral("Удалить вид обращений"), this);

    edIName = named(new QLineEdit(this), "edIName");
    cbBaseType = named(new QComboBox(this), "cbBaseType");
    cbBaseType->addItem(QStringLiteral("социально-правовой"), qint64(1));
    cbBaseType->addItem(QStringLiteral("тематический"), qint64(2));
    cbNumeration = named(new QComboBox(this), "cbNumeration");
    cbNumeration->addItem(QStringLiteral("самостоятельная"), qint64(1));
    cbNumeration->addItem(QStringLiteral("общая"), qint64(0));
    edPrefix = named(new QLineEdit(this), "edPrefix");
    edSuffix = named(new QLineEdit(this), "edSuffix");
    for (QLineEdit* e : {edPrefix, edSuffix})
        e->setMaximumWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("0000000000")) + 16);
    lblExample = named(new QLabel(this), "lblExample");
    lblExample->setTextFormat(Qt::PlainText);
    chbRONum = named(new QCheckBox(QStringLiteral("редактируемый номер"), this), "chbRONum");
    chbRONum->setToolTip(QStringLiteral("Не рекомендуется, если регистрацией одновременно занимаются несколько человек"));
    edWarnDays = daysEdit("edWarnDays", this);
    edDays = daysEdit("edDays", this);
    cbTopic = named(new QComboBox(this), "cbTopic");
    cbTopic->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cbTopic->setMinimumContentsLength(24);

    auto* format = new QHBoxLayout;
    format->addWidget(edPrefix);
    format->addWidget(new QLabel(QStringLiteral("N"), this));
    format->addWidget(edSuffix);
    format->addSpacing(12);
    format->addWidget(new QLabel(QStringLiteral("Пример:"), this));
    format->addWidget(lblExample, 1);
    auto days = [this](QLineEdit* e) {
        auto* row = new QHBoxLayout;
        row->addWidget(e);
        row->addWidget(new QLabel(QStringLiteral("дн."), this));
        row->addStretch();
        return row;
    };
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Наименование"), edIName);
    form->addRow(QStringLiteral("Базовый тип"), cbBaseType);
    form->addRow(QStringLiteral("Нумерация"), cbNumeration);
    form->addRow(QStringLiteral("Формат номера"), format);
    form->addRow(QString(), chbRONum);
    form->addRow(QStringLiteral("Уведомлять за"), days(edWarnDays));
    form->addRow(QStringLiteral("Срок исполнения"), days(edDays));
    form->addRow(QStringLiteral("Тема по умолч-ю"), cbTopic);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnNewIType);
    buttons->addWidget(btnDelIType);
    buttons->addStretch();
    auto* left = new QVBoxLayout;
    left->addWidget(grITypes, 1);
    left->addLayout(buttons);
    auto* right = new QVBoxLayout;
    right->addLayout(form);
    right->addStretch();
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left, 2);
    layout->addLayout(right, 3);

    // Each editor writes its own field through the binder; the three combo boxes go by their
    // items' keys rather than their texts.
    m_binder = new DataBinder(zSet, this);
    m_binder->bindLineEdit(edIName, QStringLiteral("name"));
    m_binder->bindComboKey(cbBaseType, QStringLiteral("based_on"));
    m_binder->bindComboKey(cbNumeration, QStringLiteral("own_numeration"));
    m_binder->bindLineEdit(edPrefix, QStringLiteral("prefix"));
    m_binder->bindLineEdit(edSuffix, QStringLiteral("suffix"));
    m_binder->bindCheckBox(chbRONum, QStringLiteral("num_editable"));
    m_binder->bindLineEdit(edWarnDays, QStringLiteral("due_warn"));
    m_binder->bindLineEdit(edDays, QStringLiteral("due_default"));
    m_binder->bindComboKey(cbTopic, QStringLiteral("topic_default"));

    // The example follows each keystroke in prefix or suffix, before anything is stored.
    connect(edPrefix, &QLineEdit::textChanged, this, &InqTypesPage::showExample);
    connect(edSuffix, &QLineEdit::textChanged, this, &InqTypesPage::showExample);
    connect(btnNewIType, &QPushButton::clicked, this, &InqTypesPage::btnNewITypeClick);
    connect(btnDelIType, &QPushButton::clicked, this, &InqTypesPage::btnDelITypeClick);
    connect(zSet, &Dataset::currentChanged, this, &InqTypesPage::updateControls);
    connect(zSet, &Dataset::reset, this, &InqTypesPage::updateControls);
    connect(zSet, &Dataset::stateChanged, this, &InqTypesPage::updateControls);
    // Sets the enabled state once at construction, before the first PageShow opens zSet.
    updateControls();
}

void InqTypesPage::PageShow()
{
    // bounded(250) gives 0 to 249. With prefix "К-", suffix "/С" and 42 drawn, the example reads
    // "К-42/С".
    m_example = int(QRandomGenerator::global()->bounded(250));
    guarded(this, [this] {
        // Topics are filled before the record is read, so the binder's refresh finds cbTopic's
        // items already in place.
        fillTopics();
        // The query is set on each showing. A record in editing is not closed away; otherwise the
        // dataset is closed so that open reads the view again.
        zSet->setSql(QStringLiteral("SELECT * FROM v_inqtype"));
        // Read again: another tab or another workstation may have changed the kinds.
        if (!zSet->isEditing())
            zSet->close();
        zSet->open();
        m_binder->refresh();
    });
    showExample();
    updateControls();
}

bool InqTypesPage::PageHide()
{
    // Hiding and saving both store a pending edit; false keeps the page when the post was refused.
    return postPending(zSet);
}

bool InqTypesPage::PageSave()
{
    return postPending(zSet);
}

void InqTypesPage::fillTopics()
{
    // Topics added on the next tab are offered at once, not only after a restart.
    QStringList names, ids;
    m_dm->LookupList(1, names, QString(), ids);
    cbTopic->clear();
    // The ids arrive as text and are turned into numbers to match the keys stored in
    // topic_default.
    for (int i = 0; i < names.size(); ++i)
        cbTopic->addItem(names[i], ids[i].toLongLong());
}

void InqTypesPage::showExample()
{
    lblExample->setText(edPrefix->text() + QString::number(m_example) + edSuffix->text());
}

void InqTypesPage::updateControls()
{
    // A record counts as present when the dataset stands on one or a new one is being edited.
    // Without one, every editor and the delete button are off, while adding needs only an open
    // dataset.
    const bool row = zSet->isOpen() && (zSet->recNo() >= 0 || zSet->isEditing());
    for (QWidget* w : std::initializer_list<QWidget*>{edIName, cbBaseType, cbNumeration, edPrefix, edSuffix, chbRONum,
                                                      edWarnDays, edDays, cbTopic, btnDelIType})
        w->setEnabled(row);
    btnNewIType->setEnabled(zSet->isOpen());
}

void InqTypesPage::btnNewITypeClick()
{
    guarded(this, [this] {
        // The new record takes the onNewRecord defaults, and the refresh shows them in the editors
        // before the name gets focus.
        zSet->append();
        m_binder->refresh();
        edIName->setFocus();
    });
}

void InqTypesPage::btnDelITypeClick()
{
    guarded(this, [this] {
        // The editors are refreshed only when a deletion happened, so they show the record that is
        // current afterwards.
        if (deleteReference(zSet, Reference::Kind, QStringLiteral("Удаление вида запросов"),
                            QStringLiteral("Вы действительно хотите удалить вид запросов: ")
                                + zSet->text(QStringLiteral("name")) + QLatin1Char('?'),
                            QStringLiteral("Этот вид %1 за все годы."),
                            Desktop::Icon::Warning))
            m_binder->refresh();
    });
}

} // namespace velmora
