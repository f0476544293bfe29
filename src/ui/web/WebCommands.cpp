/*
 * Holds the main window's two web commands. The WebInquiries object is built from the attached
 * DataModule on first use, and each dialog is created once and reused by later calls. attach must
 * come first; until then both commands return at once. Each command also checks that the site
 * address is set, warning with text that depends on the user's role.
 */
#include "ui/web/WebCommands.h"

#include "data/DataModule.h"
#include "ui/Desktop.h"
#include "ui/web/UpdateStatusForm.h"
#include "ui/web/WebInquiriesListForm.h"
#include "web/WebInquiries.h"

namespace velmora {

WebCommands::WebCommands(QWidget* window) : m_window(window) {}

WebCommands::~WebCommands()
{
    // The windows bind to the site's list: they go before it.
    delete m_list;
    delete m_statusRun;
}

WebInquiries& WebCommands::webInquiries()
{
    // This dereferences m_dm, so every caller checks m_dm before reaching here.
    if (!m_web)
        m_web = std::make_unique<WebInquiries>(*m_dm);
    return *m_web;
}

bool WebCommands::addressSet()
{
    if (!webInquiries().webServiceUrl().trimmed().isEmpty())
        return true;
    Desktop::instance().message(m_window, QStringLiteral("Обращения с сайта"),
                                m_dm->user().role >= RoleAdministrator
                                    ? QStringLiteral("Не задан адрес сайта. Укажите его в окне «Настройка → Параметры» "
                                                     "на вкладке «Сайт».")
                                    : QStringLiteral("Не задан адрес сайта. Обратитесь к администратору: адрес "
                                                     "указывается в окне «Параметры» на вкладке «Сайт»."),
                                Desktop::Icon::Warning);
    return false;
}

WebCommands::ListResult WebCommands::showList()
{
    ListResult result;
    // m_dm is tested first because addressSet goes through webInquiries, which needs *m_dm.
    if (!m_dm || !addressSet())
        return result;
    if (!m_list)
        m_list = new WebInquiriesListForm(m_dm, &webInquiries(), m_cardOpener, m_window);
    // registered is true only when the list closed with accept, which follows a finished
    // registration; "Закрыть" and the open-card offer both reject.
    result.registered = m_list->exec() == QDialog::Accepted;
    // An inquiry registered before, whose card the clerk asked for.
    result.openRecord = m_list->takeInquiryToOpen();
    result.asker = m_list->windowTitle();
    return result;
}

void WebCommands::showStatusRun()
{
    if (!m_dm || !addressSet())
        return;
    if (!m_statusRun)
        m_statusRun = new UpdateStatusForm(&webInquiries(), m_window);
    m_statusRun->exec();
}

} // namespace velmora
