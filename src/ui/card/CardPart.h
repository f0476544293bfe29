#pragma once

#include "data/engine/Dataset.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace velmora {

class DataBinder;
class DataModule;

// What the parts of the inquiry card share: the data module, the inquiry on screen and the
// binder of its controls, the users pick list, and the few operations that belong to the card
// as a whole. The card (InquiryForm) owns it and fills in the operations.
struct CardContext {
    DataModule* dm = nullptr;
    Dataset* zInquiry = nullptr;
    DataBinder* binder = nullptr; // the inquiry's controls on every page

    // Users of the executives' lists (hidden users included): id -> name, and both in the
    // table's order for the drop-down cells.
    QHash<qint64, QString> userNames;
    QStringList userNameList;
    QStringList userIdList;

    bool shown = false; // between FormShow and FormHide

    // True when the registration is complete; otherwise, unless silent, says what is missing.
    std::function<bool(bool silent)> checkRequiredFields;
    // Stores the inquiry when it is being edited; false when it is still unstored.
    std::function<bool()> postInquiry;
    // Closes the card as "Отменить" does.
    std::function<void()> cancelCard;

    bool isNew() const { return zInquiry->state() == Dataset::State::Insert; }
};

// One part of the card: a tab page or the documents group. The card calls these hooks on
// every part in the order the parts were added; each part looks after its own controls.
class CardPart {
public:
    virtual ~CardPart() = default;

    // The card opens on the current inquiry; its binder already shows the row.
    virtual void cardOpened(bool fresh) { (void)fresh; }
    // Last step of opening, after the tabs were enabled for the user's role.
    virtual void cardReady() {}
    // The card closes: pending rows of the part are stored before the inquiry is...
    virtual void cardClosing() {}
    // ...and these steps come after it.
    virtual void cardClosed() {}
    // The part's tab came to the front or left it while the card is open.
    virtual void pageEntered() {}
    virtual void pageLeft() {}

    // A control the part watches: `exit` runs when the focus leaves it for another of the
    // card's controls, `enter` when it arrives from one (popups and message boxes do not count).
    struct FocusHook {
        QWidget* box;
        std::function<void()> exit;
        std::function<void()> enter;
    };
    virtual QList<FocusHook> focusHooks() { return {}; }
};

} // namespace velmora
