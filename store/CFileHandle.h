// An owned POSIX file descriptor, and errno-to-HRESULT mapping.
#pragma once

#include "store/StoreTypes.h"

#include <unistd.h>

#include <cstddef>
#include <string>
#include <utility>

/// Owns a file descriptor (-1 = none) and closes it on destruction.
class CFileHandle
{
public:
    CFileHandle() = default;
    explicit CFileHandle(int fd) : m_fd(fd) {}
    CFileHandle(CFileHandle&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    CFileHandle& operator=(CFileHandle&& other) noexcept
    {
        if (this != &other)
        {
            Close();
            m_fd = std::exchange(other.m_fd, -1);
        }
        return *this;
    }
    CFileHandle(const CFileHandle&) = delete;
    CFileHandle& operator=(const CFileHandle&) = delete;
    ~CFileHandle() { Close(); }

    int Get() const { return m_fd; }
    bool IsValid() const { return m_fd >= 0; }
    /// Closes the descriptor; returns close()'s result (0 when nothing was open).
    int Close() { return m_fd >= 0 ? ::close(std::exchange(m_fd, -1)) : 0; }

    /// Appends the rest of the file to `out`. S_OK; STG_E_READFAULT (or the errno's code) on
    /// a failed read, or when the text would grow past `nLimit` bytes.
    HRESULT ReadAll(std::string& out, std::size_t nLimit = std::string::npos) const;

private:
    int m_fd = -1;
};

/// Maps an errno value to a result: missing -> STG_E_FILENOTFOUND, permissions ->
/// E_ACCESSDENIED, full disk or quota -> STG_E_MEDIUMFULL, no memory -> E_OUTOFMEMORY,
/// anything else -> hrOther.
HRESULT HResultFromErrno(int nErr, HRESULT hrOther);
