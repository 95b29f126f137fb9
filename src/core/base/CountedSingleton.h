#pragma once

#include <atomic>

/** A process-wide object made on first use and deleted when the last of its users lets it go. Users raise the count
    with AddInstance and lower it with ReleaseInstance; the one that lowers it to 0 deletes the object. Counts and the
    pointer are atomics; creation and deletion happen while an instance is made or deleted (message thread or the
    host's calling thread). `T` gives this base access to its private constructor. */
template <typename T>
class CountedSingleton
{
public:
    /** The object, made on first use. */
    static T* get()
    {
        if (instance == nullptr)
            instance = new T();
        return instance;
    }

    /** The object when it exists, without making it. */
    static T* getWithoutCreating() { return instance; }

    /** Counts a user in, making the object when needed. */
    static void AddInstance()
    {
        get();
        ++instanceCount;
    }

    /** Counts a user in without making the object. */
    static void AddInstanceWithoutCreating() { ++instanceCount; }

    /** Counts a user out; the last one deletes the object. */
    static void ReleaseInstance()
    {
        if (--instanceCount <= 0)
        {
            instanceCount = 0;
            delete instance.exchange (nullptr);
        }
    }

    static int InstanceCount() { return instanceCount; }

protected:
    CountedSingleton() = default;

private:
    inline static std::atomic<T*> instance { nullptr };
    inline static std::atomic<int> instanceCount { 0 };
};
