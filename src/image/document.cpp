#include "image/document.h"

#include <new>
#include <utility>

#include "image/document_state.h"
#include "image/picture_file.h"

picture_document the_document;
view_settings the_view;

std::unique_ptr<TBitmap>& image_bitmap = the_document.picture;
undo_history& document_history = the_document.history;
std::unique_ptr<TBitmap>& rotation_source_bitmap = the_document.rotation_source;
std::wstring& current_file_name = the_document.file_name;
bool& picture_modified = the_document.modified;
picture_info& document_source = the_document.source;
uint64_t& picture_generation = the_document.generation;
picture_rect& picture_selection = the_document.selection;

double& zoom_coefficient = the_view.zoom;
bool& show_grid = the_view.grid;
bool& show_frame = the_view.frame;
bool& show_tiles = the_view.tiles;
bool& show_reticle = the_view.reticle;
view_pan& picture_pan = the_view.pan;
bool& always_fit = the_view.always_fit;
bool& smooth_display = the_view.smooth;

namespace {

void swap_in(std::unique_ptr<TBitmap>& picture, TBitmap& incoming) {
  if (!picture) picture = std::make_unique<TBitmap>();
  picture->Swap(incoming);
}

void make_blank(std::unique_ptr<TBitmap>& picture, int width, int height) {
  auto blank = std::make_unique<TBitmap>();  // white, the class's colour for new pixels
  blank->SetWidth(width);
  blank->SetHeight(height);
  blank->SetPixelFormat(pf24bit);
  picture = std::move(blank);
}

}  // namespace

void replace_picture(std::unique_ptr<TBitmap>& picture, TBitmap& incoming) {
  swap_in(picture, incoming);
  ++picture_generation;
}

void new_blank_picture(std::unique_ptr<TBitmap>& picture, int width, int height) {
  make_blank(picture, width, height);
  ++picture_generation;
}

void forget_rotation_source(std::unique_ptr<TBitmap>& source) { source.reset(); }

TBitmap& rotation_source(std::unique_ptr<TBitmap>& source, const TBitmap& picture) {
  if (!source) {
    auto copy = std::make_unique<TBitmap>();
    copy->Assign(picture);
    source = std::move(copy);
  }
  return *source;
}

void picture_document::open(const std::wstring& name, const std::function<void(TBitmap&, picture_info&)>& read) {
  TBitmap loaded;
  picture_info found;
  read(loaded, found);
  std::wstring kept_name = name;  // copied before anything changes
  swap_in(picture, loaded);
  ++generation;
  history.clear();
  selection = {};
  forget_rotation();
  source = std::move(found);
  modified = false;
  file_name = std::move(kept_name);
}

void picture_document::take_pasted(TBitmap& pasted) {
  if (picture) history.picture_replaced(*picture);
  swap_in(picture, pasted);
  ++generation;
  selection = {};
  modified = true;  // the pasted picture is on no disk
  source = picture_info{};
  file_name.clear();  // nor does it belong to the file shown before
  forget_rotation();
}

void picture_document::new_blank(int width, int height) {
  if (picture) history.picture_replaced(*picture);
  make_blank(picture, width, height);
  ++generation;
  selection = {};
  modified = false;
  source = picture_info{};
  file_name.clear();  // a new picture belongs to no file until it is saved
  forget_rotation();
}

void picture_document::snapshot(size_t budget) {
  if (picture) history.commit(undo_history::step::copy_of(*picture), budget);
}

bool picture_document::change(const std::function<bool()>& change, const std::function<undo_history::step()>& keep,
                              const std::function<void(undo_history::step)>& commit,
                              const std::function<size_t()>& budget, failure_cause& cause) {
  // Whatever happens below, the pixels may have moved (a failed change is put back).
  struct Changed {
    uint64_t& generation;
    ~Changed() { ++generation; }
  } changed{generation};
  bool kept = false;
  undo_history::step step;
  cause = failure_cause::unexpected;
  // Keeping the change turns the picture into 24-bit pixels, the form every effect works
  // on. A picture in another form (a palette, a paste's 32 bits) is kept as it is until
  // the change has worked, so that a failure gives it back exactly, palette and all.
  TBitmap original;
  try {
    if (picture && picture->PixelFormat() != pf24bit) original.Assign(*picture);
    step = keep ? keep() : undo_history::step::copy_of(*picture);
    kept = true;
    if (change()) {
      modified = true;
      if (commit)
        commit(std::move(step));
      else
        history.commit(std::move(step), budget ? budget() : 0);
    } else {
      step.give_back(*picture);  // unchanged, or given back as it was taken
    }
    ++generation;
    return true;
  } catch (const std::bad_alloc&) {
    cause = failure_cause::out_of_memory;
  } catch (const EBitmapError& e) {
    // The bitmap refuses sizes it cannot hold: for an effect that is its result's size,
    // beyond the program's limit (too_large) or beyond the memory it could have.
    cause = e.cause == failure_cause::damaged ? failure_cause::out_of_memory : e.cause;
  } catch (...) {
  }
  // An exact step kept nothing: its effect fails before it touches the picture.
  if (kept && picture) {
    ++generation;
    try {
      if (original.Width() > 0)
        picture->Swap(original);
      else
        step.give_back(*picture);
    } catch (...) {
    }
  }
  return false;
}

picture_document::walk picture_document::step_through_history(bool back, failure_cause& cause) {
  if (!picture) picture = std::make_unique<TBitmap>();
  if (!(back ? history.can_undo() : history.can_redo())) return walk::nothing;
  try {
    if (back)
      history.undo(*picture);
    else
      history.redo(*picture);
  } catch (const std::exception& e) {
    ++generation;
    cause = picture_failure_cause(e);
    return walk::failed;
  }
  ++generation;
  modified = true;
  return walk::done;
}

picture_document::walk picture_document::undo(failure_cause& cause) { return step_through_history(true, cause); }

picture_document::walk picture_document::redo(failure_cause& cause) { return step_through_history(false, cause); }

void picture_document::forget_rotation() { forget_rotation_source(rotation_source); }

void picture_document::saved(const std::wstring& name, PictureKind written) {
  std::wstring kept_name = name;
  picture_info now = after_saving(source, written);
  modified = false;
  source = std::move(now);
  file_name = std::move(kept_name);
}

void picture_document::saved_whole(const std::wstring& name) {
  std::wstring kept_name = name;
  modified = false;
  file_name = std::move(kept_name);
}

drop_step after_answer(save_answer answer) {
  switch (answer) {
    case save_answer::yes: return drop_step::save_first;
    case save_answer::no: return drop_step::go_on;
    case save_answer::cancel: break;
  }
  return drop_step::stop;
}

bool may_drop_picture(const picture_document& document, const std::function<save_answer()>& ask,
                      const std::function<void()>& save) {
  if (!document.modified) return true;
  switch (after_answer(ask())) {
    case drop_step::go_on: return true;
    case drop_step::save_first:
      save();
      return !document.modified;
    case drop_step::stop: break;
  }
  return false;
}
