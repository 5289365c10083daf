#pragma once

#include <cstdint>
#include <vector>

namespace zentrana::bench {

// Value below which the given fraction (0..1) of the samples fall (nearest rank); 0 when empty.
double Percentile(std::vector<double> samples, double fraction);
double Median(const std::vector<double>& samples);
double Maximum(const std::vector<double>& samples);

}  // namespace zentrana::bench
