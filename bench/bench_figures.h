/// The figures the benchmark drivers print: medians and "median (min-max)" spans of their runs.
#pragma once

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace pagora::bench {

/// The middle value, or the mean of the two middle values of an even count; 0 for none.
inline double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

/// "median (min-max)" of the values, each printed with `decimals` places.
inline std::string span(const std::vector<double>& values, int decimals) {
    if (values.empty()) return "-";
    char text[96];
    std::snprintf(text, sizeof text, "%.*f (%.*f-%.*f)", decimals, median(values), decimals,
                  *std::min_element(values.begin(), values.end()), decimals,
                  *std::max_element(values.begin(), values.end()));
    return text;
}

}  // namespace pagora::bench
