#pragma once

#include "data/search/InquirySearch.h"

#include <QDialog>
#include <QTreeWidget>

namespace velmora {

// Inquiries of any year in a list: year, number, date, applicant, subject (the matched words
// marked) and result. Enter or a double-click asks for the inquiry to be opened.
class InquiryRefList : public QTreeWidget {
    Q_OBJECT
public:
    explicit InquiryRefList(QWidget* parent = nullptr);
    void setInquiries(const QList<InquiryRef>& list);
    // The inquiry of a row as it was listed.
    InquiryRef inquiryAt(const QTreeWidgetItem* item) const;

Q_SIGNALS:
    void openInquiry(int year, qint64 id);

private:
    QList<InquiryRef> m_list;
};

// One inquiry of any year shown read-only, for a card that cannot leave its own inquiry.
class InquiryPreview : public QDialog {
    Q_OBJECT
public:
    InquiryPreview(const InquiryRef& r, QWidget* parent = nullptr);
};

// The applicant's earlier inquiries listed from the card; each opens read-only.
class EarlierInquiriesForm : public QDialog {
    Q_OBJECT
public:
    EarlierInquiriesForm(const QString& applicant, const QList<InquiryRef>& list, QWidget* parent = nullptr);
    InquiryRefList* lvEarlier;
};

} // namespace velmora
