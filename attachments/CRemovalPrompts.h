#pragma once
// The questions and notices of the removal commands, each replaceable by a test.

#include <QString>
#include <functional>

class QWidget;

namespace vt
{

/// Dialogs the removal commands show. Each has a default (a Qt dialog) that a test can
/// replace with a function; an empty function restores the default.
class CRemovalPrompts
{
public:
    using PathAsker = std::function<QString(QWidget* pOwner, const QString& strSuggested)>;
    using Confirmer = std::function<bool(QWidget* pOwner, const QString& strText)>;
    using Notifier = std::function<void(QWidget* pOwner, const QString& strText)>;

    /// The save-file dialog (asks before overwriting); an empty result means cancelled.
    static QString AskSavePath(QWidget* pOwner, const QString& strSuggested);
    /// A Yes/No question with caption "Velotrim"; true for Yes.
    static bool Confirm(QWidget* pOwner, const QString& strText);
    /// A box with caption "Velotrim", an OK button and no icon (the batch's summary).
    static void Notify(QWidget* pOwner, const QString& strText);

    static void SetPathAsker(PathAsker asker);
    static void SetConfirmer(Confirmer confirmer);
    static void SetNotifier(Notifier notifier);
};

} // namespace vt
