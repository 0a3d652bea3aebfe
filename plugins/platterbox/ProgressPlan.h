#pragma once
// How one transfer's progress becomes the value shown on the host's gauge:
// a search is one stage of weight 100; a download is the form (weight 20)
// then the file (weighted by the size the site announced).

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platterbox {

struct ProgressValue {
    double done, total;
};

class ProgressPlan
{
public:
    void Reset() { m_weights.clear(), m_current = 0; }
    void Set(std::vector<double> weights, size_t current)
    {
        m_weights = std::move(weights);
        m_current = current;
    }
    // False when nothing is to be reported for this transfer step.
    bool Report(uint32_t done, uint32_t total, ProgressValue* out) const;

private:
    std::vector<double> m_weights;
    size_t m_current = 0;
};

} // namespace platterbox
