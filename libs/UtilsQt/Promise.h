#pragma once

#include <QFuture>
#include <QFutureInterface>

#include <utility>

namespace UtilsQt {

// The producing side of a QFuture<T>.
//
// A promise is move-only: it owns the obligation to complete its future. When a promise is destroyed
// before it was finished, its future is cancelled and finished, so observers waiting on it (future
// watchers, continuations) always see an end state instead of waiting forever.
template<typename T>
class Promise
{
public:
    Promise()
    {
        m_interface.reportStarted();
    }

    ~Promise()
    {
        if (m_valid)
            cancel();
    }

    Promise(Promise&& other) noexcept
        : m_interface(other.m_interface),
          m_valid(std::exchange(other.m_valid, false))
    { }

    Promise& operator=(Promise&& other) noexcept
    {
        if (this != &other) {
            if (m_valid)
                cancel();
            m_interface = other.m_interface;
            m_valid = std::exchange(other.m_valid, false);
        }
        return *this;
    }

    Promise(const Promise&) = delete;
    Promise& operator=(const Promise&) = delete;

    QFuture<T> future() const { return m_interface.future(); }

    bool isFinished() const { return m_interface.isFinished(); }
    bool isCanceled() const { return m_interface.isCanceled(); }

    // Delivers the result and finishes the future. A future that an observer cancelled meanwhile is only
    // finished: a late result never overrides a cancellation.
    void finish(const T& value)
    {
        if (!m_valid || isFinished())
            return;
        if (!isCanceled())
            m_interface.reportResult(value);
        m_interface.reportFinished();
    }

    // Ends the future without a result.
    void cancel()
    {
        if (!m_valid || isFinished())
            return;
        m_interface.reportCanceled();
        m_interface.reportFinished();
    }

private:
    mutable QFutureInterface<T> m_interface;
    bool m_valid = true;
};

} // namespace UtilsQt
