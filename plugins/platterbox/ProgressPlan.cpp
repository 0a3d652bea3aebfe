#include "plugins/platterbox/ProgressPlan.h"

#include <cmath>

namespace platterbox {

bool ProgressPlan::Report(uint32_t done, uint32_t total, ProgressValue* out) const
{
    size_t stages = m_weights.size();
    if (m_current > stages)
        return false;
    if (stages != 2 && total == 0) {
        *out = {0, 0}; // an idle gauge
        return true;
    }
    if (stages == 0) {
        *out = {double(done), double(total)};
        return true;
    }
    if (stages == 2 && m_current == 1) {
        // The file transfer, measured against the size the site announced;
        // an unknown (or nonsensical) size leaves the gauge at the first stage.
        double first = m_weights[0], expected = m_weights[1];
        double value = first;
        if (expected > 0 && std::isfinite(expected))
            value += std::trunc(done / expected * 80);
        *out = {value, 100};
        return true;
    }
    double before = 0, all = 0;
    for (size_t i = 0; i < stages; ++i) {
        if (i < m_current)
            before += m_weights[i];
        all += m_weights[i];
    }
    double current = m_current < stages ? m_weights[m_current] : 0;
    double part = total == 0 ? 0 : std::trunc(double(done) / total * current);
    *out = {before + part, all};
    return true;
}

} // namespace platterbox
