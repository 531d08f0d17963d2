#pragma once

// One-instance-per-process objects. main() constructs each of them explicitly, so their lifetime is
// exactly the span of main(); nothing is created lazily. The base records the address of the most
// recently constructed object and clears it when that object goes away.
//
//   class StartupManager : public QObject, public SingletonGlobal<StartupManager> { ... };
//   StartupManager::instance()   // -> StartupManager* or nullptr
//
// SingletonGlobal marks objects that QML also reaches as singletons; Singleton marks the others.
// Both are extra bases after QObject, so moc lists them in the class's meta-object cast.

template<typename T, bool IsGlobal>
class SingletonImpl
{
public:
    // The cast happens here, where the recorded object is complete, never while it is being built or torn
    // down: there the derived part does not exist and a cast to it is undefined.
    static T* instance() noexcept { return s_instance ? static_cast<T*>(s_instance) : nullptr; }

protected:
    SingletonImpl() noexcept { s_instance = this; }
    ~SingletonImpl()
    {
        // Only the recorded object clears the pointer: an older object going away must not leave the
        // newer, still living one unreachable.
        if (s_instance == this)
            s_instance = nullptr;
    }

    SingletonImpl(const SingletonImpl&) = delete;
    SingletonImpl& operator=(const SingletonImpl&) = delete;

private:
    static inline SingletonImpl* s_instance = nullptr;
};

template<typename T>
using SingletonGlobal = SingletonImpl<T, true>;

template<typename T>
using Singleton = SingletonImpl<T, false>;
