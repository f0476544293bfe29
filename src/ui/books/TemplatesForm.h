#pragma once

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableView;
class QWidget;

namespace velmora {

class DataModule;
class DataBinder;
class DatasetModel;
class NameExceptionsPage;

// "Редактор шаблонов": answer and questionnaire templates, edited in the desktop's word
// processor and read back when the program becomes active again.
class TemplatesForm : public QDialog {
    Q_OBJECT
public:
    explicit TemplatesForm(DataModule* dm, QWidget* parent = nullptr);
    ~TemplatesForm() override;

    // The file taken for editing and not yet read back (empty when none).
    QString editedFile() const { return m_editPath; }

public Q_SLOTS:
    void FormShow();
    void FormClose();
    void btnSaveClick();
    void btnCloseClick();
    void btnBrowseClick();
    void btnCopyClick();
    void btnEditClick();
    void btnRemoveClick();
    void btnABrowseClick();
    void btnACopyClick();
    void btnAEditClick();
    void btnADelClick();
    void btnRestoreClick();
    void TabSheet2Show();
    void TabSheet2Hide();
    // Read back the answer template or the questionnaire taken for editing, once free.
    void FormActivate();
    void ActivateAnk();
    // The program became active again: runs the handler registered by the last edit.
    void applicationActivated();

Q_SIGNALS:
    void helpRequested(int context);

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    // Escape and the title bar's close act as "Закрыть": what was changed is stored.
    void reject() override;

private:
    enum class Pending { None, Answer, Questionnaire };
    void FormCreate();
    void updateControls();
    void startEditing(Pending kind);
    void readBack(Pending kind);

    DataModule* m_dm;
    Pending m_pending = Pending::None;
    QString m_editPath;
    qint64 m_editId = 0;
    int m_shownTab = 0;

    QTabWidget* PageControl1;
    QWidget* TabSheet1;
    QWidget* TabSheet2;
    NameExceptionsPage* tshNameExceptions = nullptr;
    QPlainTextEdit* Memo1;
    QTableView* grTemplates;
    QPushButton* btnCopy;
    QPushButton* btnBrowse;
    QLabel* lblHelp;
    QLineEdit* edTitle;
    QComboBox* cbTopic;
    QComboBox* cbResult;
    QComboBox* cbKind; // "Применять к виду обращений": the kind of inquiry, or any
    QPushButton* btnEdit;
    QPushButton* btnRemove;
    QPlainTextEdit* Memo2;
    QTableView* DBGridEh1;
    QPushButton* btnACopy;
    QPushButton* btnABrowse;
    QLabel* lblAHelp;
    QLineEdit* edAName;
    QComboBox* cbATopic;
    QPushButton* btnAEdit;
    QPushButton* btnADel;
    QPushButton* btnRestore;
    QPushButton* btnSave;
    QPushButton* btnClose;

    DatasetModel* m_answers;
    DatasetModel* m_questionnaires;
    DataBinder* m_answerBinder;
    DataBinder* m_questionnaireBinder;
};

} // namespace velmora
