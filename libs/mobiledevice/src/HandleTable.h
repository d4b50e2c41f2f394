#pragma once
// Maps the pointers handed out to callers onto the library's own state. A call with a
// pointer that is not (or no longer) in the table fails with an error code instead of
// touching freed memory; shared ownership keeps state alive while a call still uses it.
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace mobiledevice {

template <class State> class HandleTable {
public:
    void add(const void* handle, std::shared_ptr<State> state)
    {
        std::lock_guard<std::mutex> guard(lock_);
        map_[handle] = std::move(state);
    }

    std::shared_ptr<State> find(const void* handle) const
    {
        if (!handle)
            return nullptr;
        std::lock_guard<std::mutex> guard(lock_);
        const auto it = map_.find(handle);
        return it == map_.end() ? nullptr : it->second;
    }

    // Removes the entry; the state ends when its last user lets go.
    std::shared_ptr<State> take(const void* handle)
    {
        std::lock_guard<std::mutex> guard(lock_);
        const auto it = map_.find(handle);
        if (it == map_.end())
            return nullptr;
        std::shared_ptr<State> state = std::move(it->second);
        map_.erase(it);
        return state;
    }

    // Removes every entry for which pred(state) holds.
    template <class Pred> std::vector<std::shared_ptr<State>> takeIf(Pred pred)
    {
        std::vector<std::shared_ptr<State>> taken;
        std::lock_guard<std::mutex> guard(lock_);
        for (auto it = map_.begin(); it != map_.end();) {
            if (pred(*it->second)) {
                taken.push_back(std::move(it->second));
                it = map_.erase(it);
            } else {
                ++it;
            }
        }
        return taken;
    }

    template <class Fn> void forEach(Fn fn) const
    {
        std::lock_guard<std::mutex> guard(lock_);
        for (const auto& entry : map_)
            fn(*entry.second);
    }

private:
    mutable std::mutex lock_;
    std::unordered_map<const void*, std::shared_ptr<State>> map_;
};

}  // namespace mobiledevice
