#pragma once

#include "ui/books/VocabPage.h"

class QComboBox;
class QLineEdit;
class QPlainTextEdit;

namespace velmora {

// "Региональные": the place lists cities.dat and regions.dat and the address defaults of
// Inquiry.ini. Saved when the tab is left (or by "Сохранить" while it is shown).
class RegionalPage : public VocabPage {
    Q_OBJECT
public:
    explicit RegionalPage(DataModule* dm, QWidget* parent = nullptr);

    void PageShow() override;
    bool PageHide() override;
    // Writes both files, then the four keys; a file that cannot be written stops it there.
    bool PageSave() override;

    QPlainTextEdit* mCities = nullptr;
    QPlainTextEdit* mRegions = nullptr;
    QComboBox* cbRegion = nullptr;
    QLineEdit* edIndex = nullptr;
    QComboBox* cbRaion = nullptr;
    QComboBox* cbCity = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool m_unsaved = false; // the last save failed: the memos hold more than the files
};

} // namespace velmora
