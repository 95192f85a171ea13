#pragma once
// IMAP passwords for the length of a run, and in the desktop's keyring when the user asks.

#include <QString>

namespace vt
{

/// Where the window finds an account's password: first the passwords given in this run, then
/// the desktop's keyring (QtKeychain: Secret Service or KWallet). Passwords never go to a
/// settings or identities file. Without a keyring every call still works: nothing is found in
/// it and nothing is kept there, and the user is asked once per run.
class CPasswordKeeper
{
public:
    /// The key of an account: "imap://USER@HOST:PORT" (the security does not change whose
    /// password it is).
    static QString AccountKey(const QString& strUser, const QString& strHost, int nPort);

    /// The password of strKey from this run, else from the keyring; false when there is none.
    static bool Find(const QString& strKey, QString* pstrPassword);
    /// Keeps the password for this run, and with bRemember in the keyring too (a keyring that
    /// cannot take it is noted in the debug log only). Returns whether the keyring took it
    /// (false also without bRemember).
    static bool Keep(const QString& strKey, const QString& strPassword, bool bRemember);
    /// Forgets the password of strKey for this run and in the keyring (after a refused login).
    static void Forget(const QString& strKey);
    /// Forgets every password of this run (tests: a new run); the keyring is not touched.
    static void ForgetRun();

    /// The service name of the keyring entries.
    static constexpr const char* kService = "Velotrim";
};

} // namespace vt
