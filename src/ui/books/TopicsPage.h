#pragma once

#include "ui/books/VocabPage.h"

class QLineEdit;
class QPlainTextEdit;

namespace velmora {

class DataBinder;

// "Темы обращений": the topics and the text each puts into a new inquiry's content.
class TopicsPage : public VocabPage {
    Q_OBJECT
public:
    explicit TopicsPage(DataModule* dm, QWidget* parent = nullptr);

    void PageShow() override;
    bool PageHide() override;
    bool PageSave() override;

    Dataset* zTopics = nullptr;
    QTableView* grTopics = nullptr;
    QLineEdit* edTName = nullptr;
    QPlainTextEdit* edDefaultContent = nullptr;
    QPushButton* btnNewTopic = nullptr;
    QPushButton* btnDelTopic = nullptr;

public Q_SLOTS:
    void btnNewTopicClick();
    void btnDelTopicClick();

private:
    void updateControls();

    DatasetModel* m_model;
    DataBinder* m_binder;
};

} // namespace velmora
