#pragma once

#include "ui/books/VocabPage.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

namespace velmora {

class DataBinder;

// "Виды обращений": the kinds of inquiries, each a tab of the journal, with the format of its
// numbers, its numbering, terms and default topic.
class InqTypesPage : public VocabPage {
    Q_OBJECT
public:
    explicit InqTypesPage(DataModule* dm, QWidget* parent = nullptr);

    void PageShow() override;
    bool PageHide() override;
    bool PageSave() override;

    // The number shown in the example; drawn anew each time the tab is shown.
    int exampleNumber() const { return m_example; }

    Dataset* zSet = nullptr;
    QTableView* grITypes = nullptr;
    QPushButton* btnNewIType = nullptr;
    QPushButton* btnDelIType = nullptr;
    QLineEdit* edIName = nullptr;
    QComboBox* cbBaseType = nullptr;
    QComboBox* cbNumeration = nullptr;
    QLineEdit* edPrefix = nullptr;
    QLineEdit* edSuffix = nullptr;
    QLabel* lblExample = nullptr;
    QCheckBox* chbRONum = nullptr;
    QLineEdit* edWarnDays = nullptr;
    QLineEdit* edDays = nullptr;
    QComboBox* cbTopic = nullptr;

public Q_SLOTS:
    void btnNewITypeClick();
    void btnDelITypeClick();
    void showExample();

private:
    void fillTopics();
    void updateControls();

    int m_example = 0;
    DatasetModel* m_model;
    DataBinder* m_binder;
};

} // namespace velmora
