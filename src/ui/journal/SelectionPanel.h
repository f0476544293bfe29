#pragma once

#include <QDate>
#include <QStringList>
#include <QWidget>

class QComboBox;
class QListWidget;
class QPushButton;

namespace velmora {

class DataModule;
class DateBox;

// The selection panel ("Выборка"): a period of registration or execution and the checked
// values of one parameter narrow the journal when "Отобрать" is pressed.
class SelectionPanel : public QWidget {
    Q_OBJECT
public:
    SelectionPanel(const QDate& today, QWidget* parent = nullptr);

    void attach(DataModule* dm);

public Q_SLOTS:
    void cbPeriodChange(int index);
    void cbParamChange(int index);
    void btnSelectClick();
    void btnResetClick();

Q_SIGNALS:
    void rowsChanged();
    // "Закрыть": the panel is hidden; the window unchecks its command.
    void closed();

private:
    DataModule* m_dm = nullptr;
    QStringList m_selectIds;

public:
    QComboBox* cbPeriod = nullptr;
    DateBox* dtDateStart = nullptr;
    DateBox* dtDateEnd = nullptr;
    QComboBox* cbParam = nullptr;
    QListWidget* chlValues = nullptr;
    QPushButton* btnSelect = nullptr;
    QPushButton* btnReset = nullptr;
};

} // namespace velmora
