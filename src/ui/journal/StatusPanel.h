#pragma once

#include <QLabel>

namespace velmora {

// A status line panel: the design width when there is room, never less than its text.
// A panel given a short form as well (a name with initials) shows it when the full text
// does not fit, rather than cutting the full one.
class StatusPanel : public QLabel {
public:
    StatusPanel(int designWidth, QWidget* parent) : QLabel(parent), m_design(designWidth) {}
    void setTexts(const QString& full, const QString& brief);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // "Смирнова Ольга Викторовна" as "Смирнова О. В.", the way names are shortened in letters.
    static QString withInitials(const QString& name);

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    int needed(const QString& t) const { return fontMetrics().horizontalAdvance(t) + 8; }
    void choose();

    int m_design;
    QString m_full;
    QString m_brief;
};

} // namespace velmora
