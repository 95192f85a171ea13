#pragma once
// The program's manual: TRIMLET.CHM through the desktop's CHM viewer, or the same manual as HTML
// pages in a help window of the program's own.

#include <QDialog>

namespace vt
{

class CHelpBrowser;

/// A small window that shows the manual's HTML pages (read-only, local files only), with
/// buttons for the contents page, the previous page and closing.
class CHelpWindow : public QDialog
{
public:
    /// The manual compiled for a CHM viewer, beside the program.
    static constexpr const char* kChmFile = "TRIMLET.CHM";
    /// The English manual, compiled beside it.
    static constexpr const char* kChmFileEnglish = "TRIMLET_EN.CHM";
    /// The folder beside the program that holds the manual as HTML pages, and its start page.
    static constexpr const char* kHtmlFolder = "help";
    static constexpr const char* kStartPage = "index.html";
    /// The English manual's pages, inside the HTML folder.
    static constexpr const char* kEnglishFolder = "en";

    /// How ShowManual showed the manual.
    enum class EShown
    {
        ChmViewer,  ///< TRIMLET.CHM handed to the desktop's CHM viewer
        HelpWindow, ///< the HTML pages in the help window
        Nothing,    ///< neither could be shown; a message said so
    };

    /// The help window over the pages in `strFolder`, owned by `pParent` (may be null).
    explicit CHelpWindow(const QString& strFolder, QWidget* pParent = nullptr);

    CHelpBrowser* Browser() const { return m_pBrowser; }
    /// Shows the start page (the contents).
    void ShowStartPage();

    /// Shows the manual of the program in `strProgramDir`: TRIMLET.CHM there when the desktop has
    /// a CHM viewer and takes the file; else help/index.html there in the help window of
    /// `pOwner` (one per owner, brought to the front); else a message that names both files.
    /// While English is in force and help/en/index.html is there, that is shown in the help
    /// window instead, and the Dutch CHM is not offered.
    static EShown ShowManual(QWidget* pOwner, const QString& strProgramDir);
    /// The folder whose manual ShowManual should show: `strProgramDir` when the manual (either
    /// form) is beside the program, as in a build folder; else `strInstalledDir` when it is there,
    /// as after `cmake --install` or the package; else `strProgramDir`, so that the message names
    /// the files beside the program.
    static QString ManualFolder(const QString& strProgramDir, const QString& strInstalledDir);
    /// True when the desktop has a program registered for CHM files
    /// (application/vnd.ms-htmlhelp and its aliases).
    static bool IsChmViewerRegistered();

private:
    QString m_strFolder;
    CHelpBrowser* m_pBrowser = nullptr;
};

} // namespace vt
