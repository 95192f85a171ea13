// Small owning holder for store interfaces.
#pragma once

#include <utility>

/// Holds one reference to a store interface and releases it on destruction or reset.
template <class T> class CStorePtr
{
public:
    CStorePtr() = default;
    /// Takes over the reference p carries (no AddRef).
    explicit CStorePtr(T* p) : m_p(p) {}
    CStorePtr(const CStorePtr& other) : m_p(other.m_p)
    {
        if (m_p)
            m_p->AddRef();
    }
    CStorePtr(CStorePtr&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
    CStorePtr& operator=(CStorePtr other) noexcept
    {
        std::swap(m_p, other.m_p);
        return *this;
    }
    ~CStorePtr() { Reset(); }

    /// Releases the held reference (if any) and holds nothing.
    void Reset()
    {
        if (m_p)
            std::exchange(m_p, nullptr)->Release();
    }
    /// Releases the held reference and returns the address for an out parameter.
    T** Put()
    {
        Reset();
        return &m_p;
    }
    /// Gives up ownership without releasing.
    T* Detach() { return std::exchange(m_p, nullptr); }
    T* Get() const { return m_p; }
    T* operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }

private:
    T* m_p = nullptr;
};
