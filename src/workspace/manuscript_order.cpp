/*
 * Sorts lists of scenes and chapters in place by sort_order, held either as values or as pointers.
 */
#include "workspace/manuscript_records.h"

#include <algorithm>

namespace pagora::workspace {

namespace {
// Strictly less, as std::stable_sort requires: positions 1, 0, 1 become 0 and then both 1s in
// their former order.
constexpr auto by_position = [](const auto& a, const auto& b) { return a.sort_order < b.sort_order; };
// Reads through both pointers, so a list must hold no null.
constexpr auto by_position_ref = [](const auto* a, const auto* b) { return a->sort_order < b->sort_order; };
}  // namespace

void sort_by_sort_order_ref(std::vector<const Scene*>& scenes) {
    std::stable_sort(scenes.begin(), scenes.end(), by_position_ref);
}
void sort_by_sort_order_ref_120(std::vector<const Chapter*>& chapters) {
    std::stable_sort(chapters.begin(), chapters.end(), by_position_ref);
}
void sort_by_sort_order_352(std::vector<Scene>& scenes) {
    std::stable_sort(scenes.begin(), scenes.end(), by_position);
}
void sort_by_sort_order_128(std::vector<Chapter>& chapters) {
    std::stable_sort(chapters.begin(), chapters.end(), by_position);
}

}  // namespace pagora::workspace
