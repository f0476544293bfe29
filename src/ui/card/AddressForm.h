#pragma once

#include "app/AddressText.h"

#include <QDialog>

class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;

namespace velmora {

// Puts a postal address together from region, town, street line and postal code. Created
// once at start-up and shown modally again and again; every showing starts from the
// defaults in Inquiry.ini as they were at creation, never from the caller's address.
class AddressForm : public QDialog {
    Q_OBJECT
public:
    // Reads the place lists and the defaults of the base folder (FormCreate).
    explicit AddressForm(const QString& baseFolder, QWidget* parent = nullptr);

    // Shows the dialog modally, centred on the opener (the active window when none is
    // given). On "ОК" replaces *address with the composed text and returns true; closing
    // otherwise leaves *address untouched. With `email` given, «Эл. почта» starts from it and
    // "ОК" hands back what the box then holds.
    bool edit(QString* address, QWidget* opener = nullptr, QString* email = nullptr);

    // The pieces as the dialog's boxes hold them now, and the address they make.
    AddressParts parts() const;
    QString composedAddress() const;

    void setVisible(bool visible) override;

public Q_SLOTS:
    void FormShow();
    void Button1Click();

protected:
    void showEvent(QShowEvent* e) override;

private:
    void FormCreate();

    QString m_baseFolder;
    // Defaults from Inquiry.ini, read once at creation.
    QString m_region;
    QString m_city;
    QString m_raion;
    QString m_index;

    QGroupBox* gbAddress;
    QComboBox* cbRegion;
    QComboBox* cbRaion;
    QComboBox* cbCity;
    QLineEdit* edAddress;
    QLineEdit* edIndex;
    QLineEdit* edEmail;
    QPushButton* Button1;
};

} // namespace velmora
