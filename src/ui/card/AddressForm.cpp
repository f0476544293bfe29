#include "ui/card/AddressForm.h"

#include "app/PlaceLists.h"
#include "app/Settings.h"
#include "ui/Desktop.h"

#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmora {

namespace {

const QString kStreetTemplate = QStringLiteral("ул. , д. ");

QComboBox* placeBox(QWidget* parent, const char* name)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setEditable(true);
    // Typing a name that is not in the list must not add it: the lists come from the files.
    box->setInsertPolicy(QComboBox::NoInsert);
    // Long town lists must not widen the fixed-size dialog.
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMaxVisibleItems(20);
    return box;
}

QLineEdit* textBox(QWidget* parent, const char* name)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    return edit;
}

} // namespace

AddressForm::AddressForm(const QString& baseFolder, QWidget* parent) : QDialog(parent), m_baseFolder(baseFolder)
{
    setObjectName(QStringLiteral("AddressForm"));
    setWindowTitle(QStringLiteral("Справочник"));
    setProperty("helpContext", 1260);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    gbAddress = new QGroupBox(QStringLiteral("Полный почтовый адрес"), this);
    gbAddress->setObjectName(QStringLiteral("gbAddress"));
    cbRegion = placeBox(gbAddress, "cbRegion");
    cbRegion->addItems(countryRegions());
    cbRaion = placeBox(gbAddress, "cbRaion");
    cbCity = placeBox(gbAddress, "cbCity");
    edAddress = textBox(gbAddress, "edAddress");
    edIndex = textBox(gbAddress, "edIndex");
    edEmail = textBox(gbAddress, "edEmail");
    Button1 = new QPushButton(QStringLiteral("ОК"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setDefault(true);

    // Wide enough for the longest region name in full, whatever the font.
    const int fieldWidth = qMax(320, fontMetrics().horizontalAdvance(QStringLiteral("Респ. Северная Осетия (Алания)")) + 60);
    for (QWidget* field : {static_cast<QWidget*>(cbRegion), static_cast<QWidget*>(cbRaion),
                           static_cast<QWidget*>(cbCity), static_cast<QWidget*>(edAddress),
                           static_cast<QWidget*>(edIndex), static_cast<QWidget*>(edEmail)})
        field->setMinimumWidth(fieldWidth);

    auto* form = new QFormLayout(gbAddress);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->addRow(QStringLiteral("Регион"), cbRegion);
    form->addRow(QStringLiteral("Мун. район"), cbRaion);
    form->addRow(QStringLiteral("Город/н.п."), cbCity);
    form->addRow(QStringLiteral("Улица, дом"), edAddress);
    form->addRow(QStringLiteral("Индекс"), edIndex);
    form->addRow(QStringLiteral("Эл. почта"), edEmail);
    // The district is not offered for editing; it comes from the configured default only.
    form->setRowVisible(cbRaion, false);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(gbAddress);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    setTabOrder(cbRegion, cbCity);
    setTabOrder(cbCity, edAddress);
    setTabOrder(edAddress, edIndex);
    setTabOrder(edIndex, edEmail);
    setTabOrder(edEmail, Button1);

    connect(Button1, &QPushButton::clicked, this, &AddressForm::Button1Click);

    FormCreate();
}

void AddressForm::FormCreate()
{
    PlaceLists lists;
    if (!loadPlaceLists(m_baseFolder, &lists))
        Desktop::instance().message(parentWidget(), QStringLiteral("Внимание"),
                                    QStringLiteral("Ошибка чтения справочника городов и районов."),
                                    Desktop::Icon::Error);
    cbCity->addItems(lists.cities);
    cbRaion->addItems(lists.regions);

    // The defaults are kept for the whole run; edits of the reference books reach the
    // dialog at the next start.
    const Settings::Snapshot ini = Settings(m_baseFolder).read();
    m_region = ini.text(IniKey::Region);
    m_city = ini.text(IniKey::City);
    m_raion = ini.text(IniKey::Raion);
    m_index = ini.text(IniKey::Index);
}

void AddressForm::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    FormShow();
}

void AddressForm::FormShow()
{
    cbRegion->setEditText(m_region);
    cbCity->setEditText(m_city);
    cbRaion->setEditText(m_raion);
    edIndex->setText(m_index);
    edAddress->setText(kStreetTemplate);
    edAddress->setFocus();
}

void AddressForm::setVisible(bool visible)
{
    QDialog::setVisible(visible);
    // QDialog hands the focus over as if by Tab, which selects the whole street line; the
    // clerk should type the street name right after "ул. " instead.
    if (visible) {
        edAddress->deselect();
        edAddress->setCursorPosition(int(kStreetTemplate.indexOf(QLatin1Char(','))));
    }
}

void AddressForm::Button1Click()
{
    accept();
}

AddressParts AddressForm::parts() const
{
    return {edAddress->text(), cbCity->currentText(), cbRaion->currentText(), cbRegion->currentText(),
            edIndex->text()};
}

QString AddressForm::composedAddress() const
{
    return composeAddress(parts());
}

bool AddressForm::edit(QString* address, QWidget* opener, QString* email)
{
    QWidget* anchor = opener ? opener->window() : QApplication::activeWindow();
    if (anchor && anchor != this) {
        const QSize size = sizeHint();
        move(anchor->frameGeometry().center() - QPoint(size.width() / 2, size.height() / 2));
    }
    // The box holds this applicant's e-mail, never the one typed for the last.
    edEmail->setText(email ? *email : QString());
    if (exec() != QDialog::Accepted)
        return false;
    *address = composedAddress();
    if (email)
        *email = edEmail->text().trimmed();
    return true;
}

} // namespace velmora
