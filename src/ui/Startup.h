#pragma once

#include <QString>

#include <memory>

namespace velmora {

class AddressForm;
class DataModule;
class InquiryForm;
class MainForm;

// The program's start-up sequence: main window, data module, sign-in, main window shown.
class Startup {
public:
    explicit Startup(const QString& baseFolder);
    ~Startup();

    // Runs every step up to showing the main window. False means the program ends now
    // (sign-in cancelled, no database); exitCode() tells with which code.
    bool start();
    int exitCode() const { return m_exitCode; }
    // Unattended: no sign-in dialog; without automatic sign-in the program ends (code 3).
    void setInteractive(bool on) { m_interactive = on; }
    // --setup-database: the database set-up dialog runs whatever the database's state.
    void setDatabaseSetupRequested(bool on) { m_setupRequested = on; }
    // Started from the menu: the sign-in offers another office's folder. When one was chosen,
    // start() returns false and chosenBase() names it; the caller starts again there.
    void setBaseChoice(bool on) { m_baseChoice = on; }
    QString chosenBase() const { return m_chosenBase; }
    // --sign-in: this user and password are tried instead of the automatic sign-in, through the
    // same check as the sign-in dialog; when refused, the dialog asks as it would without them.
    void setSignIn(const QString& user, const QString& password)
    {
        m_signInUser = user;
        m_signInPassword = password;
    }
    // --report-first-paint: once the journal grid has painted rows, one line "first-paint <ns>"
    // (std::chrono::steady_clock since its epoch) goes to standard output and the program quits.
    void setReportFirstPaint(bool on) { m_reportFirstPaint = on; }

    MainForm* mainForm() const { return m_main.get(); }
    DataModule* dataModule() const { return m_dm.get(); }
    // Created once after sign-in and owned by the main window; null when that failed.
    InquiryForm* inquiryForm() const { return m_card; }
    AddressForm* addressForm() const { return m_address; }

private:
    QString m_baseFolder;
    std::unique_ptr<MainForm> m_main;
    std::unique_ptr<DataModule> m_dm;
    InquiryForm* m_card = nullptr;
    AddressForm* m_address = nullptr;
    int m_exitCode = 0;
    bool m_interactive = true;
    bool m_setupRequested = false;
    bool m_baseChoice = false;
    QString m_chosenBase;
    QString m_signInUser;
    QString m_signInPassword;
    bool m_reportFirstPaint = false;

    // The database set-up dialog, then the end of the program (a restart reads the new keys).
    bool runDatabaseSetup();
};

} // namespace velmora
