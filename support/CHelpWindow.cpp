/*
 * Shows the program's manual either by handing a CHM file to the desktop or as HTML pages in a
 * non-modal window built on CHelpBrowser. ShowManual chooses the CHM and the page folder by
 * language and by which files exist. It then opens the CHM, reuses or creates the help window
 * among the owner's children, or names both missing paths in a message. ManualFolder picks the
 * directory to pass to ShowManual, and the window's buttons drive the browser's history and start
 * page.
 */
#include "support/CHelpWindow.h"

#include "resources/LinkStrings.h"

#include "resources/CLanguage.h"
#include "resources/StringTable.h"
#include "support/CHelpBrowser.h"
#include "support/CUserInterface.h"
#include "support/MimeApps.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace vt
{
namespace
{

// Fetches string table entry nId and converts it from std::string, read as UTF-8.
QString Text(int nId)
{
    return QString::fromStdString(LoadResString(nId));
}
} // namespace

CHelpWindow::CHelpWindow(const QString& strFolder, QWidget* pParent)
    : QDialog(pParent), m_strFolder(strFolder)
{
    // A window of its own beside the main window, which stays usable.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    setModal(false);
    setWindowTitle(Text(IDS_HELP_TITLE));
    m_pBrowser = new CHelpBrowser(strFolder, this);
    auto* pContents = new QPushButton(Text(IDS_HELP_CONTENTS), this);
    auto* pBack = new QPushButton(Text(IDS_HELP_BACK), this);
    auto* pClose = new QPushButton(Text(IDS_HELP_CLOSE), this);
    // Stays disabled until the browser reports history through backwardAvailable, wired below.
    pBack->setEnabled(false);
    // No button becomes the dialog's default on focus, so Enter does not press Close or Back by
    // itself.
    for (QPushButton* pButton : {pContents, pBack, pClose})
        pButton->setAutoDefault(false);
    connect(pContents, &QPushButton::clicked, this, &CHelpWindow::ShowStartPage);
    connect(pBack, &QPushButton::clicked, m_pBrowser, &QTextBrowser::backward);
    connect(m_pBrowser, &QTextBrowser::backwardAvailable, pBack, &QPushButton::setEnabled);
    connect(pClose, &QPushButton::clicked, this, &QDialog::close);
    auto* pButtons = new QHBoxLayout;
    pButtons->addWidget(pContents);
    pButtons->addWidget(pBack);
    pButtons->addStretch(1);
    pButtons->addWidget(pClose);
    auto* pLayout = new QVBoxLayout(this);
    // Stretch 1 lets the browser take all the height the buttons do not need.
    pLayout->addWidget(m_pBrowser, 1);
    pLayout->addLayout(pButtons);
    resize(640, 520);
}

void CHelpWindow::ShowStartPage()
{
    m_pBrowser->setSource(QUrl::fromLocalFile(m_strFolder + u'/' + QLatin1String(kStartPage)));
}

bool CHelpWindow::IsChmViewerRegistered()
{
    return HasApplicationFor(QStringLiteral("application/vnd.ms-htmlhelp"));
}

QString CHelpWindow::ManualFolder(const QString& strProgramDir, const QString& strInstalledDir)
{
    const auto holdsManual = [](const QString& strDir)
    {
        return QFileInfo(strDir + u'/' + QLatin1String(kChmFile)).isFile() ||
               QFileInfo(strDir + u'/' + QLatin1String(kHtmlFolder) + u'/' +
                         QLatin1String(kStartPage))
                   .isFile();
    };
    // For example, with neither TRIMLET.CHM nor help/index.html beside the program, a non-empty
    // installed folder that has either one is returned; an empty installed folder falls back to
    // the program folder.
    if (!holdsManual(strProgramDir) && !strInstalledDir.isEmpty() && holdsManual(strInstalledDir))
        return strInstalledDir;
    return strProgramDir;
}

CHelpWindow::EShown CHelpWindow::ShowManual(QWidget* pOwner, const QString& strProgramDir)
{
    const bool bEnglishWanted = CLanguage::Current() == ELanguage::English;
    QString strFolder = strProgramDir + u'/' + QLatin1String(kHtmlFolder);
    const QString strEnglish = strFolder + u'/' + QLatin1String(kEnglishFolder);
    const bool bEnglish =
        bEnglishWanted && QFileInfo(strEnglish + u'/' + QLatin1String(kStartPage)).isFile();
    // An English reader gets the English CHM, else the English pages, and the Dutch CHM only
    // when there is no English manual at all.
    QString strChm = strProgramDir + u'/' + QLatin1String(kChmFile);
    // With English wanted and TRIMLET_EN.CHM present, that file is tried; else, when the English
    // pages exist, no CHM is tried at all; otherwise, as for every non-English reader, TRIMLET.CHM
    // stays the candidate.
    if (const QString strChmEnglish = strProgramDir + u'/' + QLatin1String(kChmFileEnglish);
        bEnglishWanted && QFileInfo(strChmEnglish).isFile())
        strChm = strChmEnglish;
    else if (bEnglish)
        strChm.clear();
    // Without a CHM viewer the desktop's opener would start and fail out of sight.
    if (!strChm.isEmpty() && QFileInfo(strChm).isFile() && IsChmViewerRegistered() &&
        UserInterface().OpenUrl(QUrl::fromLocalFile(strChm).toString()))
        return EShown::ChmViewer;

    // The page folder moves to help/en only when its start page was found above.
    if (bEnglish)
        strFolder = strEnglish;
    const QString strStart = strFolder + u'/' + QLatin1String(kStartPage);
    if (QFileInfo(strStart).isFile())
    {
        // Not findChild: without a meta object of its own, any dialog of the owner would match.
        CHelpWindow* pWindow = nullptr;
        // Only direct children are searched; with a null owner the list is empty and a new window
        // is always made.
        for (QObject* pChild : pOwner ? pOwner->children() : QObjectList())
        {
            if ((pWindow = dynamic_cast<CHelpWindow*>(pChild)) != nullptr)
                break;
        }
        if (!pWindow)
        {
            pWindow = new CHelpWindow(strFolder, pOwner);
            // An ownerless window deletes itself on close; an owned one is only hidden by Close
            // and is found again here on the next call.
            if (!pOwner)
                pWindow->setAttribute(Qt::WA_DeleteOnClose);
        }
        // A reused window also goes back to the contents page on every call.
        pWindow->ShowStartPage();
        pWindow->show();
        pWindow->raise();
        pWindow->activateWindow();
        return EShown::HelpWindow;
    }

    UserInterface().ShowMessage(
        pOwner, QStringLiteral("Velotrim"),
        Text(IDS_HELP_MISSING) + QStringLiteral("\n\n") + strChm + u'\n' + strStart, true);
    return EShown::Nothing;
}

} // namespace vt
