#pragma once

#include <QDate>
#include <QDialog>
#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace velmora {

class DataModule;
class DateBox;

// "Продлить срок...": the new due date and the reason, both required.
class ExtensionDialog : public QDialog {
    Q_OBJECT
public:
    ExtensionDialog(const QDate& proposed, const QDate& current, QWidget* parent = nullptr);
    QDate date() const;
    QString reason() const;

    DateBox* edNewDate;
    QPlainTextEdit* edReason;
    QPushButton* btnOk;

private:
    void check();
    QDate m_current;
};

// The card's line about the term: working days left or overdue, the extension and its command.
class DueDateLine : public QWidget {
    Q_OBJECT
public:
    explicit DueDateLine(DataModule* dm, QWidget* parent = nullptr);

    // Shows the card's current row; `mayEdit` is whether the user may change the inquiry.
    void showInquiry(bool mayEdit);
    // Only the term text, after the row's due date or result changed.
    void showTerm();


public Q_SLOTS:
    void btnExtendClick();

private:
    DataModule* m_dm;
    QLabel* lblTerm;
    QPushButton* btnExtend;
    QLabel* lblExtension;
    bool m_mayEdit = false;
};

} // namespace velmora
