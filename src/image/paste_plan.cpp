/*
 * Turns a clipboard offer into a paste plan by checking, in order, a clipboard not opened, a
 * broken bitmap or lack of memory, a bitmap without data object, then the file list; the plan asks
 * first only when something may replace the picture.
 */
#include "image/paste_plan.h"

#include <algorithm>

#include "image/picture_file.h"

bool pasted_file_refused(const std::wstring& lowered, failure_cause& cause) {
  if (lowered.size() > longest_pasted_name) {
    cause = failure_cause::name_too_long;
    return true;
  }
  // Reached only for names within the length limit, so a too-long name always reports
  // name_too_long.
  if (picture_kind_for_open(lowered) == PictureKind::none) {
    cause = failure_cause::format_not_read;
    return true;
  }
  return false;
}

paste_plan plan_paste(const paste_offer& offer) {
  paste_plan plan;
  if (!offer.opened) {
    plan.way = paste_way::tell;
    plan.cause = failure_cause::clipboard_busy;
    return plan;
  }
  if (offer.bitmap_unreadable || offer.out_of_memory) {
    plan.way = paste_way::tell;
    // When both flags are set, out_of_memory is told.
    plan.cause = offer.out_of_memory ? failure_cause::out_of_memory : failure_cause::pasted_bitmap_unreadable;
    return plan;
  }
  if (!offer.data_object) {
    plan.way = offer.bitmap ? paste_way::take_bitmap : paste_way::beep;
    plan.asks = bool(offer.bitmap);
    return plan;
  }
  if (offer.files.empty()) return plan;  // beep
  plan.way = paste_way::open_files;
  failure_cause ignored{};
  // Asks when at least one name would be opened; refusal causes are discarded here.
  plan.asks = std::any_of(offer.files.begin(), offer.files.end(),
                          [&](const std::wstring& f) { return !pasted_file_refused(f, ignored); });
  return plan;
}
