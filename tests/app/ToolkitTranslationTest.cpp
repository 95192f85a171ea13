// Qt's own dialogs (Yes/No, save, font, "file exists") speak the program's language, Dutch,
// whatever the desktop's locale.
#include "app/CParclipApp.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontDialog>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTranslator>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

namespace vt
{
namespace
{

// Installs for the test's length and takes the catalogues out again, so that other tests see
// Qt as it was.
class ToolkitTranslation : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* pszLang = std::getenv("LANG");
        m_strLang = pszLang ? pszLang : "";
        m_bHadLang = pszLang != nullptr;
        // An English desktop: the program's Dutch must not depend on it.
        setenv("LANG", "en_US.UTF-8", 1);
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    void TearDown() override
    {
        for (QTranslator* pTranslator : QCoreApplication::instance()->findChildren<QTranslator*>())
        {
            QCoreApplication::removeTranslator(pTranslator);
            delete pTranslator;
        }
        QLocale::setDefault(QLocale::system());
        if (m_bHadLang)
            setenv("LANG", m_strLang.c_str(), 1);
        else
            unsetenv("LANG");
    }
    std::string m_strLang;
    bool m_bHadLang = false;
};

TEST_F(ToolkitTranslation, QtsOwnDialogsSpeakDutchOnAnEnglishDesktop)
{
    ASSERT_GE(CParclipApp::InstallToolkitTranslations(), 1);

    // The signed-message question and every warning box.
    QMessageBox box(QMessageBox::Question, QStringLiteral("Velotrim"), QStringLiteral("?"),
                    QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(box.button(QMessageBox::Yes)->text(), QStringLiteral("&Ja"));
    EXPECT_EQ(box.button(QMessageBox::No)->text(), QStringLiteral("&Nee"));
    QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel |
                             QDialogButtonBox::Save);
    EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Annuleren"));

    // The save dialog and its question before overwriting.
    QFileDialog save;
    save.setOption(QFileDialog::DontUseNativeDialog);
    save.setAcceptMode(QFileDialog::AcceptSave);
    const QString strEnglishExists =
        QStringLiteral("%1 already exists.\nDo you want to replace it?");
    const QString strExists = QCoreApplication::translate(
        "QFileDialog", "%1 already exists.\nDo you want to replace it?");
    EXPECT_NE(strExists, strEnglishExists);
    EXPECT_TRUE(strExists.contains(QStringLiteral("%1"))) << strExists.toStdString();
    EXPECT_EQ(strExists, QStringLiteral("%1 bestaat al.\nWilt u het vervangen?"));
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Save As"), QStringLiteral("Opslaan als"));
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "File &name:"),
              QStringLiteral("Bestands&naam:"));

    // The font dialog.
    QFontDialog font;
    EXPECT_EQ(font.windowTitle(), QStringLiteral("Lettertype selecteren"));
    EXPECT_EQ(QCoreApplication::translate("QFontDialog", "&Font"), QStringLiteral("&Lettertype"));
}

TEST_F(ToolkitTranslation, WithoutTheCatalogueQtStaysEnglish)
{
    QTemporaryDir empty;
    ASSERT_TRUE(empty.isValid());
    EXPECT_EQ(CParclipApp::InstallToolkitTranslations(empty.path()), 0);
    QMessageBox box(QMessageBox::Question, QStringLiteral("Velotrim"), QStringLiteral("?"),
                    QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(box.button(QMessageBox::Yes)->text(), QStringLiteral("&Yes"));
}

} // namespace
} // namespace vt
