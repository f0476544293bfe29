#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace velmora {

class DataModule;
class InquiryRefList;

// "Поиск по всем годам": words, a word's beginning with *, or "a phrase" looked up in every
// year's inquiries through the full-text index; Enter or a double-click on a result asks the
// main window to open it, switching the working year. Not modal: the journal stays usable.
class SearchAllForm : public QDialog {
    Q_OBJECT
public:
    SearchAllForm(DataModule* dm, QWidget* parent = nullptr);

    static constexpr int kLimit = 500;

    // Shows the window in front with the field ready for new words.
    void showAndFocus();
    // "Перестроить поисковый индекс": asks, rebuilds with a progress window, says how it went.
    static void rebuildIndex(DataModule* dm, QWidget* parent);

public Q_SLOTS:
    void btnFindClick();
    // The last search again, on the same row, after a card it opened may have changed it.
    void refreshResults();

Q_SIGNALS:
    void openInquiry(int year, qint64 id);

public:
    QLineEdit* edFind;
    QPushButton* btnFind;
    QLabel* lblFound;
    InquiryRefList* lvFound;

private:
    void run(const QString& text);

    DataModule* m_dm;
    QString m_lastText;
};

} // namespace velmora
