#pragma once

#include "ui/card/CardPart.h"

#include <QGroupBox>

class QTableView;
class QToolButton;

namespace velmora {

class DatasetModel;
struct ArchivalReference;

// The card's group "Прикрепленные документы": the inquiry's attached files and archival
// references. The card puts it on the registration tab, or on "Исполнение" for users who
// may not register.
class DocumentsGroup : public QGroupBox, public CardPart {
    Q_OBJECT
public:
    explicit DocumentsGroup(CardContext& card, QWidget* parent = nullptr);

    // Adds an archival reference to the inquiry's documents after the required-field check.
    bool addArchivalReference(const ArchivalReference& ref);

    void cardReady() override;
    void cardClosed() override;
    QList<FocusHook> focusHooks() override;

public Q_SLOTS:
    void gbDocumentsEnter();
    void btnAddClick();
    void btnViewDocClick();
    void btnSaveDocClick();
    void btnDelClick();
    void btnSaveClick();
    void grDocsExit();
    void btnAddRefClick();

private:
    QString tempFolder() const;
    bool documentSelected() const;
    void applyDocumentButtons();
    void postDocuments();

    CardContext& m_card;
    DatasetModel* m_docsModel = nullptr;

public:
    QTableView* grDocs;
    QToolButton* btnAdd;
    QToolButton* btnViewDoc;
    QToolButton* btnSaveDoc;
    QToolButton* btnDel;
    QToolButton* btnSave; // hidden
    QToolButton* btnAddRef;
};

} // namespace velmora
