#pragma once

#include <QString>
#include <optional>
#include <utility>

class QWidget;

// Every message box and file dialog of the station goes through this interface, so tests
// can script the answers and read the texts instead of blocking on a modal window.
class Prompts {
public:
    virtual ~Prompts() = default;
    virtual void error(const QString& text) = 0;       // error box, OK
    virtual void information(const QString& text) = 0; // information box, OK
    virtual bool confirm(const QString& text) = 0;      // confirmation box, Yes (true) / No
    // File dialogs with a filter in the form "Description|mask|...": the chosen path, or nothing
    // when cancelled. They never change the working directory.
    virtual std::optional<QString> openFile(const QString& filter) = 0;
    virtual std::optional<QString> saveFile(const QString& filter) = 0;
    virtual std::optional<QString> chooseFolder(const QString& start) { return std::nullopt; }
    // A box asking for an SNMPv3 user's passphrases in password edits (the privacy one only with
    // `privacy`): the authentication and privacy passphrases typed, or nothing when cancelled.
    using Passphrases = std::pair<QString, QString>;
    virtual std::optional<Passphrases> passphrases(const QString& text, bool privacy) { return std::nullopt; }
};

// The prompts in force (QMessageBox/QFileDialog unless a test installed its own). Every box and
// dialog opened through it belongs to the window that was active when it opened: the window's
// return to the front when the box closes is no activation of it (see StationForm).
Prompts& prompts();
// True while a box or dialog opened from this window (it was the active window) is open.
bool ownsOpenPrompt(const QWidget* window);
// Installs replacement prompts; nullptr restores the real ones. The caller keeps ownership.
void setPrompts(Prompts* replacement);

// Message boxes and non-native file dialogs.
class WidgetPrompts : public Prompts {
public:
    void error(const QString& text) override;
    void information(const QString& text) override;
    bool confirm(const QString& text) override;
    std::optional<QString> openFile(const QString& filter) override;
    std::optional<QString> saveFile(const QString& filter) override;
    std::optional<Passphrases> passphrases(const QString& text, bool privacy) override;
};
