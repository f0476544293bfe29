#pragma once

#include <QGroupBox>

class QComboBox;
class QLineEdit;

namespace velmora {

class DataModule;

// "Поиск": typing moves the journal to the first match (by applicant or subject); Enter
// keeps only the matching rows, or for a registration number goes to it; Escape shows all
// rows again. The typed text is data, never an expression.
class SearchBox : public QGroupBox {
    Q_OBJECT
public:
    explicit SearchBox(QWidget* parent = nullptr);

    void attach(DataModule* dm);
    // Kinds of persons search "по ФИО" where others search "по Содержанию".
    void setPersonSubject(bool person);
    // Empties the field without searching (the caller lifts the filter).
    void clearQuietly();

public Q_SLOTS:
    void edSearchChange(const QString& text);
    void edSearchEnter();
    void edSearchEscape();

Q_SIGNALS:
    void rowsChanged();
    // Enter went to a registration number: the clerk goes on in the grid.
    void numberLocated();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    DataModule* m_dm = nullptr;

public:
    QLineEdit* edSearch = nullptr;
    QComboBox* cbSearchOpts = nullptr;
};

} // namespace velmora
