#pragma once
// The user interface seam of the window tests: records what the program shows and answers its
// questions as the test says, without any dialog.

#include "support/CUserInterface.h"

#include <QFont>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace vt::test
{

/// Installs itself for its lifetime. Messages and opened addresses are recorded; questions are
/// answered by the functions a test sets (defaults: No, cancel, cancel, opened, cancel, refuse).
class CTestUserInterface : public IUserInterface
{
public:
    struct CMessage
    {
        QString strCaption;
        QString strText;
        bool bWarning = false;
    };

    CTestUserInterface() { SetUserInterface(this); }
    ~CTestUserInterface() override { SetUserInterface(nullptr); }
    CTestUserInterface(const CTestUserInterface&) = delete;
    CTestUserInterface& operator=(const CTestUserInterface&) = delete;

    void ShowMessage(QWidget*, const QString& strCaption, const QString& strText,
                     bool bWarning) override
    {
        m_vecMessages.push_back({strCaption, strText, bWarning});
        if (m_fnOnMessage)
            m_fnOnMessage();
    }
    bool Confirm(QWidget*, const QString& strText) override
    {
        m_vecQuestions.push_back(strText);
        return m_fnConfirm ? m_fnConfirm(strText) : false;
    }
    bool ConfirmWithOption(QWidget* pOwner, const QString& strText, const QString& strOption,
                           bool* pbOption) override
    {
        m_vecOptions.push_back(strOption);
        const bool bYes = Confirm(pOwner, strText);
        *pbOption = bYes && m_bTickOption;
        return bYes;
    }
    QString AskSavePath(QWidget*, const QString& strSuggested) override
    {
        m_vecSuggested.push_back(strSuggested);
        return m_fnAskSavePath ? m_fnAskSavePath(strSuggested) : QString();
    }
    QString ChooseFolder(QWidget*, const QString&, const QString& strStart) override
    {
        return m_fnChooseFolder ? m_fnChooseFolder(strStart) : QString();
    }
    bool ChooseFont(QFont* pFont) override
    {
        return m_fnChooseFont ? m_fnChooseFont(pFont) : false;
    }
    bool OpenUrl(const QString& strUrl) override
    {
        m_vecOpened.push_back(strUrl);
        return m_fnOpenUrl ? m_fnOpenUrl(strUrl) : true;
    }

    bool AskPassword(QWidget*, const QString& strUser, const QString& strHost,
                     const QString& strNote, QString* pstrPassword, bool* pbRemember) override
    {
        m_vecPasswordQuestions.push_back({strUser, strHost, strNote});
        if (!m_fnAskPassword)
            return false;
        const std::optional<QString> answer = m_fnAskPassword(m_vecPasswordQuestions.back());
        if (!answer)
            return false;
        *pstrPassword = *answer;
        *pbRemember = m_bRememberPassword;
        return true;
    }
    bool TrustCertificate(QWidget*, const CPeerCertificate& certificate) override
    {
        m_vecCertificates.push_back(certificate);
        return m_bTrustCertificate;
    }

    /// The texts of the warning boxes shown, in order.
    std::vector<QString> Warnings() const
    {
        std::vector<QString> vec;
        for (const CMessage& message : m_vecMessages)
            if (message.bWarning)
                vec.push_back(message.strText);
        return vec;
    }

    /// The texts of the boxes without an icon shown, in order.
    std::vector<QString> Notices() const
    {
        std::vector<QString> vec;
        for (const CMessage& message : m_vecMessages)
            if (!message.bWarning)
                vec.push_back(message.strText);
        return vec;
    }

    struct CPasswordQuestion
    {
        QString strUser;
        QString strHost;
        QString strNote;
    };

    std::vector<CMessage> m_vecMessages;
    /// Called as each box shows, to look at the window behind it.
    std::function<void()> m_fnOnMessage;
    std::vector<CPasswordQuestion> m_vecPasswordQuestions;
    std::vector<CPeerCertificate> m_vecCertificates;
    /// The password to give (nullopt: cancel); default: cancel.
    std::function<std::optional<QString>(const CPasswordQuestion& question)> m_fnAskPassword;
    bool m_bRememberPassword = false; ///< "Onthouden" with a given password
    bool m_bTrustCertificate = false; ///< "Vertrouwen" (true) or "Weigeren"
    std::vector<QString> m_vecQuestions;
    std::vector<QString> m_vecSuggested;
    std::vector<QString> m_vecOpened;
    std::function<bool(const QString& strText)> m_fnConfirm;
    std::function<QString(const QString& strSuggested)> m_fnAskSavePath;
    std::function<bool(QFont* pFont)> m_fnChooseFont;
    std::function<QString(const QString& strStart)> m_fnChooseFolder;
    /// The check boxes offered with questions, and whether the test ticks them.
    std::vector<QString> m_vecOptions;
    bool m_bTickOption = false;
    std::function<bool(const QString& strUrl)> m_fnOpenUrl;
};

} // namespace vt::test
