#pragma once
// What the program shows the user, asks them and hands to the desktop: one seam, which the
// tests replace to answer and record instead.

#include "store/CPeerCertificate.h"

#include <QString>

class QFont;
class QWidget;

namespace vt
{

/// The program's dialogs with the user and its hand-over to the desktop. The real one shows
/// Qt's boxes and dialogs and uses the desktop's opener.
class IUserInterface
{
public:
    virtual ~IUserInterface() = default;

    /// A box with this caption and text and an OK button, modal to pOwner (may be null); with
    /// the warning icon when bWarning, else with the information icon.
    virtual void ShowMessage(QWidget* pOwner, const QString& strCaption, const QString& strText,
                             bool bWarning) = 0;
    /// A Yes/No question with the caption "Velotrim", No preselected; true for Yes.
    virtual bool Confirm(QWidget* pOwner, const QString& strText) = 0;
    /// Confirm with a check box strOption under the text, unticked; *pbOption tells whether it
    /// was ticked when the answer was Yes.
    virtual bool ConfirmWithOption(QWidget* pOwner, const QString& strText,
                                   const QString& strOption, bool* pbOption) = 0;
    /// The save-file dialog, suggesting strSuggested and asking before overwriting; the chosen
    /// path, or "" when cancelled.
    virtual QString AskSavePath(QWidget* pOwner, const QString& strSuggested) = 0;
    /// The folder dialog with this caption, starting in strStart; the chosen folder, or "" when
    /// cancelled.
    virtual QString ChooseFolder(QWidget* pOwner, const QString& strCaption,
                                 const QString& strStart) = 0;
    /// The font dialog, starting at *pFont; true with *pFont changed when confirmed.
    virtual bool ChooseFont(QFont* pFont) = 0;
    /// Hands a file or address to the desktop's opener; true when the desktop took it.
    virtual bool OpenUrl(const QString& strUrl) = 0;
    /// Asks for the password of strUser on strHost (no echo), strNote (may be empty) before the
    /// question; true with *pstrPassword and *pbRemember ("Onthouden") set when confirmed.
    virtual bool AskPassword(QWidget* pOwner, const QString& strUser, const QString& strHost,
                             const QString& strNote, QString* pstrPassword, bool* pbRemember);
    /// Shows a certificate that failed verification; true when the user trusts it.
    virtual bool TrustCertificate(QWidget* pOwner, const CPeerCertificate& certificate);
};

/// The user interface in force: the real one, unless a test installed its own.
IUserInterface& UserInterface();
/// Installs pInterface (the caller keeps it alive until it installs null again), or with null
/// the real one.
void SetUserInterface(IUserInterface* pInterface);

} // namespace vt
