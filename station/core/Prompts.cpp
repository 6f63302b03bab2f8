/*
 * Routes the boxes and dialogs through one front object, which records the window active at the
 * call and then hands the call to the installed replacement or, without one, to the Qt widgets.
 * The records form a stack whose entries live as long as their calls, so nested boxes each keep
 * their own. ownsOpenPrompt searches that stack, which lets a window tell losing the focus to its
 * own box from losing it to something else. Neither the stack nor the installed pointer has a
 * lock.
 */
#include "core/Prompts.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <vector>

namespace {
// Not owned; null selects the widget prompts.
Prompts* installed = nullptr;

const QString boxTitle = QStringLiteral("Vireo NMS");

// Asked before a box is shown, so it gives the window the box will belong to. It is null when no
// window of the application is active, and the box then has no parent.
QWidget* parentWindow()
{
    return QApplication::activeWindow();
}

// "Description|mask|Description|mask" becomes Qt's "Description (mask);;...". Qt takes the
// patterns from the last parentheses, so the station's own masks ("*bin") stay in force.
QStringList nameFilters(const QString& filter)
{
    // "Text|*.txt;*.csv|All|*" gives "Text (*.txt *.csv)" and "All (*)". A last part without a
    // partner is dropped, so an empty filter gives an empty list.
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList result;
    for (int i = 0; i + 1 < parts.size(); i += 2)
        result << parts[i].trimmed() + QStringLiteral(" (") + QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' '))
                + QLatin1Char(')');
    return result;
}

// Windows that were active when the boxes open now were opened, innermost last (GUI thread only).
std::vector<QPointer<QWidget>> promptOwners;

// Pushes on construction and pops on destruction, so the entry also goes when a prompt throws.
// Copying is off because a copy would pop an entry it never pushed.
class PromptOwner {
public:
    PromptOwner() { promptOwners.emplace_back(QApplication::activeWindow()); }
    ~PromptOwner() { promptOwners.pop_back(); }
    PromptOwner(const PromptOwner&) = delete;
    PromptOwner& operator=(const PromptOwner&) = delete;
};

// Forwards every call to the prompts in force and records the owner window while it is open.
class OwnedPrompts : public Prompts {
public:
    void error(const QString& text) override
    {
        PromptOwner owner;
        target().error(text);
    }
    void information(const QString& text) override
    {
        PromptOwner owner;
        target().information(text);
    }
    bool confirm(const QString& text) override
    {
        PromptOwner owner;
        return target().confirm(text);
    }
    std::optional<QString> openFile(const QString& filter) override
    {
        PromptOwner owner;
        return target().openFile(filter);
    }
    std::optional<QString> saveFile(const QString& filter) override
    {
        PromptOwner owner;
        return target().saveFile(filter);
    }
    std::optional<QString> chooseFolder(const QString& start) override
    {
        PromptOwner owner;
        return target().chooseFolder(start);
    }
    std::optional<Passphrases> passphrases(const QString& text, bool privacy) override
    {
        PromptOwner owner;
        return target().passphrases(text, privacy);
    }

private:
    static Prompts& target()
    {
        static WidgetPrompts real;
        // Chosen at each call, so a replacement also takes effect for callers that kept the
        // reference from prompts().
        return installed ? *installed : real;
    }
};
} // namespace

Prompts& prompts()
{
    static OwnedPrompts front;
    return front;
}

bool ownsOpenPrompt(const QWidget* window)
{
    // An entry is null when no window was active or the window has since been destroyed; it
    // matches nothing, not even a null argument.
    for (const auto& owner : promptOwners)
        if (owner && owner == window)
            return true;
    return false;
}

void setPrompts(Prompts* replacement)
{
    installed = replacement;
}

void WidgetPrompts::error(const QString& text)
{
    QMessageBox::critical(parentWindow(), boxTitle, text, QMessageBox::Ok);
}

void WidgetPrompts::information(const QString& text)
{
    QMessageBox::information(parentWindow(), boxTitle, text, QMessageBox::Ok);
}

bool WidgetPrompts::confirm(const QString& text)
{
    // Anything but Yes, such as closing the box, counts as No.
    return QMessageBox::question(parentWindow(), boxTitle, text,
                                 QMessageBox::Yes | QMessageBox::No)
        == QMessageBox::Yes;
}

std::optional<QString> WidgetPrompts::openFile(const QString& filter)
{
    QFileDialog dialog(parentWindow());
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters(nameFilters(filter));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().first();
}

std::optional<QString> WidgetPrompts::saveFile(const QString& filter)
{
    QFileDialog dialog(parentWindow());
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // The path of an existing file comes back without a question, so a caller that must not
    // overwrite has to ask.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters(nameFilters(filter));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().first();
}

std::optional<Prompts::Passphrases> WidgetPrompts::passphrases(const QString& text, bool privacy)
{
    QDialog dialog(parentWindow());
    dialog.setWindowTitle(boxTitle);
    auto* form = new QFormLayout(&dialog);
    auto* label = new QLabel(text, &dialog);
    label->setWordWrap(true);
    form->addRow(label);
    const auto passwordEdit = [&dialog](const QString& name) {
        auto* edit = new QLineEdit(&dialog);
        edit->setObjectName(name);
        edit->setEchoMode(QLineEdit::Password);
        return edit;
    };
    QLineEdit* auth = passwordEdit(QStringLiteral("authPassphraseEdit"));
    form->addRow(QStringLiteral("Authentication passphrase"), auth);
    // Created even without privacy, so that the result can read it: it then stays hidden and
    // yields an empty text. Being a child of the dialog, it would otherwise show up outside the
    // form's rows.
    QLineEdit* priv = passwordEdit(QStringLiteral("privPassphraseEdit"));
    if (privacy)
        form->addRow(QStringLiteral("Privacy passphrase"), priv);
    else
        priv->hide();
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    form->addRow(buttons);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return Passphrases {auth->text(), priv->text()};
}
