#pragma once

#include "ui/card/CardPart.h"

#include <QWidget>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace velmora {

class DateBox;

// The card's tab "Результат": the result of the inquiry, the outgoing letter's number and
// date, how the answer was given, and making the answer letter from a template or a file.
class ResultPage : public QWidget, public CardPart {
    Q_OBJECT
public:
    explicit ResultPage(CardContext& card, QWidget* parent = nullptr);

    void cardReady() override { applyTemplateRule(); }
    void pageEntered() override { applyTemplateRule(); }
    QList<FocusHook> focusHooks() override;

public Q_SLOTS:
    void cbResultChange();
    void cbResultExit();
    void cbTemplateEnter();
    void btnAnswerClick();
    void btnBrowseClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A template is chosen and the answer made only once there is a result.
    void applyTemplateRule();

    CardContext& m_card;

public:
    QGroupBox* gbResult;
    QLabel* lblResult;
    QComboBox* cbResult;
    QLabel* lblSentNum;
    QLineEdit* edSentNum;
    QLabel* lblSentDate;
    DateBox* edSentDate;
    QLabel* lblNotesEx;
    QPlainTextEdit* edNotesEx;
    QLabel* lblSentBy;
    QComboBox* cbSentBy;
    QLabel* lblConsider;
    QComboBox* cbConsider;
    QGroupBox* gbAnswer;
    QLabel* lblTemplate;
    QComboBox* cbTemplate;
    QPushButton* btnAnswer;
    QLabel* lblBrowse;
    QPushButton* btnBrowse;
};

} // namespace velmora
