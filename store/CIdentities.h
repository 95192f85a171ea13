// The identities file: which identities exist, their stores, and which one is current.
#pragma once

#include "store/StoreTypes.h"

#include <string>
#include <utility>
#include <vector>

/// One identity: its id (the group name in the file), display name and Maildir root.
struct CIdentity
{
    CIdentity() = default;
    CIdentity(std::string strId, std::string strUsername, std::string strStore,
              std::string strPasswordCommand = {}, std::string strFingerprint = {})
        : m_strId(std::move(strId)), m_strUsername(std::move(strUsername)),
          m_strStore(std::move(strStore)), m_strPasswordCommand(std::move(strPasswordCommand)),
          m_strFingerprint(std::move(strFingerprint))
    {
    }

    std::string m_strId;
    std::string m_strUsername; ///< "Username"
    std::string m_strStore;    ///< "Store"; a leading "~/" means the home directory
    /// "PasswordCommand" (IMAP): a shell command that prints the password on its first line.
    std::string m_strPasswordCommand;
    /// "Fingerprint" (IMAP): SHA-256 of a server certificate the user accepted.
    std::string m_strFingerprint;
    /// "Archive": the folder that keeps what removals take out of this identity's store; empty
    /// when removals keep nothing. A leading "~/" means the home directory.
    std::string m_strArchive;
};

/// Reads and writes ~/.config/Brannick/Identities.conf (INI syntax that QSettings reads: top-level
/// values under [General], one group per identity id). Plain C++; the file is written atomically.
class CIdentities
{
public:
    /// Id of the identity that stands in when there is no identities file.
    static constexpr const char* DEFAULT_ID = "default";
    /// Names of the top-level values.
    static constexpr const char* LAST_USERNAME = "Last Username";
    static constexpr const char* LAST_USER_ID = "Last User ID";
    static constexpr const char* DEFAULT_USER_ID = "Default User ID";
    static constexpr const char* START_AS = "Start As";

    /// $XDG_CONFIG_HOME/Brannick/Identities.conf, else $HOME/.config/Brannick/Identities.conf.
    static std::string DefaultPath();
    /// The identity used with no file: id DEFAULT_ID, the login name, store $MAILDIR or ~/Maildir.
    static CIdentity DefaultIdentity();

    explicit CIdentities(std::string strPath = DefaultPath());

    /// Reads the file. S_OK when read, S_FALSE when it does not exist (then the object holds only
    /// the default identity and no values), E_ACCESSDENIED / STG_E_READFAULT when it cannot be
    /// read (the object is then empty). Lines it does not understand are kept out and ignored.
    HRESULT Load();
    /// Writes all values and identities to a temporary file beside the target, flushes it and
    /// renames it over the file, so a crash leaves the old or the new file, never half of one.
    /// Creates the folder when missing. S_OK, STG_E_MEDIUMFULL, E_ACCESSDENIED or STG_E_WRITEFAULT.
    HRESULT Save() const;

    /// A top-level value; *pbFound (may be null) tells whether it exists.
    std::string GetValue(const std::string& strName, bool* pbFound = nullptr) const;
    void SetValue(const std::string& strName, const std::string& strValue);
    void RemoveValue(const std::string& strName);

    /// All identities, in file order.
    const std::vector<CIdentity>& GetIdentities() const { return m_vecIdentities; }
    /// The identity with that id, or null.
    const CIdentity* FindById(const std::string& strId) const;
    /// Adds the identity, or replaces the one with the same id.
    void SetIdentity(const CIdentity& identity);
    /// Removes the identity with that id; returns whether there was one.
    bool RemoveIdentity(const std::string& strId);

    /// The current identity: named by "Start As", else "Last User ID", else "Default User ID"
    /// (the first of these naming an existing identity), else the first identity; null if none.
    const CIdentity* GetCurrent() const;
    /// The current identity's store root with "~/" expanded; empty if there is no identity.
    std::string GetCurrentStore() const;
    /// strPath with a leading "~" or "~/" turned into the home directory.
    static std::string ExpandHome(const std::string& strPath);
    /// One name for one store: "~/" expanded, a folder made absolute without a trailing "/", an
    /// address of an account as it is.
    static std::string NormalStore(const std::string& strStore);

    const std::string& GetPath() const { return m_strPath; }

    /// Parses INI text into this object (replacing its content); used by Load and tests.
    void ParseText(const std::string& strText);
    /// The file content Save writes.
    std::string FormatText() const;

private:
    std::string m_strPath;
    std::vector<std::pair<std::string, std::string>> m_vecValues;
    std::vector<CIdentity> m_vecIdentities;
};
