#pragma once

#include <memory>
#include <vector>

namespace ALog::Internal {

// Ordered list of shared pipeline parts. The same part may sit in several chains; the pipeline, the
// application logger and start-up share ownership.
template<typename Interface, typename Chain>
class IChain
{
public:
    using Item = std::shared_ptr<Interface>;

    void clear() { m_items.clear(); }
    void add(Item item)
    {
        if (item)
            m_items.push_back(std::move(item));
    }
    const std::vector<Item>& items() const noexcept { return m_items; }
    bool empty() const noexcept { return m_items.empty(); }

protected:
    std::vector<Item> m_items;
};

} // namespace ALog::Internal
