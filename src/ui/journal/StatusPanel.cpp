/*
 * Holds a full and a brief form of a status text and shows the full one whenever the label's width
 * fits it, otherwise the brief one. setTexts and every resize re-run the choice; the size hints
 * ask the layout for the full width but accept the brief width as the minimum.
 */
#include "ui/journal/StatusPanel.h"

#include <QStringList>

namespace velmora {

void StatusPanel::setTexts(const QString& full, const QString& brief)
{
    m_full = full;
    m_brief = brief;
    setToolTip(full);
    setText(full);
    updateGeometry();
    choose();
}

QSize StatusPanel::sizeHint() const
{
    const int full = m_full.isEmpty() ? minimumSizeHint().width() : needed(m_full);
    return {qMax(m_design, full), QLabel::minimumSizeHint().height()};
}

QSize StatusPanel::minimumSizeHint() const
{
    return {needed(m_brief.isEmpty() ? text() : m_brief), QLabel::minimumSizeHint().height()};
}

void StatusPanel::resizeEvent(QResizeEvent* e)
{
    QLabel::resizeEvent(e);
    choose();
}

void StatusPanel::choose()
{
    if (m_full.isEmpty())
        return;
    // needed adds 8 px to the text's advance, so a full text 200 px wide needs 208; at a width of
    // 207 the brief form is shown, unless it is empty.
    const QString t = width() >= needed(m_full) || m_brief.isEmpty() ? m_full : m_brief;
    if (t != text())
        setText(t);
}

QString StatusPanel::withInitials(const QString& name)
{
    const QStringList parts = name.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() < 2)
        return name;
    QString out = parts[0];
    for (int i = 1; i < parts.size(); ++i)
        out += QLatin1Char(' ') + parts[i].left(1) + QLatin1Char('.');
    return out;
}

} // namespace velmora
