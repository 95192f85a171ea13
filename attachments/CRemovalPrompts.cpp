/*
 * Shows the removal commands' dialogs through replaceable functions. Each prompt calls its
 * installed function when one is set and otherwise opens its Qt dialog. Each setter replaces that
 * function, and an empty one brings the default back.
 */
#include "CRemovalPrompts.h"

#include <QFileDialog>
#include <QMessageBox>

namespace vt
{
namespace
{
// Function-local statics hold the installed functions, one per prompt, shared by every caller for
// the rest of the program.
CRemovalPrompts::PathAsker& ThePathAsker()
{
    static CRemovalPrompts::PathAsker asker;
    return asker;
}
CRemovalPrompts::Confirmer& TheConfirmer()
{
    static CRemovalPrompts::Confirmer confirmer;
    return confirmer;
}
CRemovalPrompts::Notifier& TheNotifier()
{
    static CRemovalPrompts::Notifier notifier;
    return notifier;
}
} // namespace

QString CRemovalPrompts::AskSavePath(QWidget* pOwner, const QString& strSuggested)
{
    if (ThePathAsker())
        return ThePathAsker()(pOwner, strSuggested);
    return QFileDialog::getSaveFileName(pOwner, QString(), strSuggested);
}

bool CRemovalPrompts::Confirm(QWidget* pOwner, const QString& strText)
{
    if (TheConfirmer())
        return TheConfirmer()(pOwner, strText);
    // No is the default button, so confirming without choosing answers no.
    return QMessageBox::question(pOwner, QStringLiteral("Velotrim"), strText,
                                 QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}

void CRemovalPrompts::Notify(QWidget* pOwner, const QString& strText)
{
    if (TheNotifier())
    {
        TheNotifier()(pOwner, strText);
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Velotrim"), strText, QMessageBox::Ok,
                    pOwner);
    box.exec();
}

void CRemovalPrompts::SetPathAsker(PathAsker asker)
{
    ThePathAsker() = std::move(asker);
}

void CRemovalPrompts::SetConfirmer(Confirmer confirmer)
{
    TheConfirmer() = std::move(confirmer);
}

void CRemovalPrompts::SetNotifier(Notifier notifier)
{
    TheNotifier() = std::move(notifier);
}

} // namespace vt
