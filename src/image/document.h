// The document: the picture and what belongs to it (its history of changes, its file name,
// whether it changed, what its file holds, the selection), one object shared by the frame's
// commands, the views and the effects; and beside it the view state, which is the window's
// and not the picture's. Portable: the frame adds only the boxes and the repaints.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "image/TBitmap.h"
#include "image/failure_cause.h"
#include "image/picture_info.h"
#include "image/picture_rect.h"
#include "image/undo_history.h"
#include "image/view_state.h"

struct picture_document {
  std::unique_ptr<TBitmap> picture;  // the current picture (none until the image view exists)
  // The changes "Annuler" and "Rétablir" walk through. A newly opened file starts a new one;
  // it never holds the file's metadata (source), which undo leaves alone.
  undo_history history;
  std::unique_ptr<TBitmap> rotation_source;  // the unturned source of free rotation
  std::wstring file_name;  // file last opened or saved; empty for a new or pasted picture
  // Whether the picture changed since it was opened, created or last saved: every change
  // and undo sets it; opening, a successful save and a new picture clear it. Commands that
  // would throw the picture away ask first while it is set.
  bool modified = false;
  // What the file the picture belongs to holds besides its pixels: its format (read from
  // its content), its metadata, which every save writes again, and what a save in 8 bits
  // and one picture would lose. Opening sets it; a new or pasted picture starts with none
  // (kind none); a save makes it what was written. It belongs to the document, not to the
  // bitmap, so effects and undo keep it.
  picture_info source;
  // Counts the changes of the picture: opening, a new or pasted picture, every effect and
  // free-rotation step (tried, whether it worked or not), undo and redo move it on. What is
  // made from the picture and kept (the view's colour-converted copy) is made again when it
  // moved.
  uint64_t generation = 0;
  // The part of the picture selected with the mouse, for "Recadrer" and "Copier"; empty
  // when there is none. It is kept within the picture wherever it is used (a turn may have
  // left it outside), and dropped when another picture comes in and by a crop.
  picture_rect selection;

  // The operations the commands are made of. Each leaves the document whole: one that
  // fails leaves it exactly as it was, unless said otherwise.

  // Another file's picture: `read` fills a picture and what its file holds, both of its
  // own, and only once it returned are they taken. The file starts a new history (undo
  // never brings back another file's picture under this name), a new series of free
  // rotation and no selection; the picture is unchanged and named `name`. Whatever `read`
  // throws goes on, the document untouched.
  void open(const std::wstring& name, const std::function<void(TBitmap&, picture_info&)>& read);
  // A pasted bitmap (its pixels swapped in, `pasted` left with the old ones): a changed
  // picture in no file, with no metadata. "Annuler" still brings back the picture before.
  void take_pasted(TBitmap& pasted);
  // "Nouveau": a white picture of that size, unchanged, in no file, with no metadata;
  // "Annuler" still brings back the picture before.
  void new_blank(int width, int height);
  // The picture as it is now becomes one more change in the history, which keeps at most
  // `budget` bytes of pictures.
  void snapshot(size_t budget);
  // One change of the picture: `keep` (by default a copy of the picture) keeps what undoes
  // it, `change` makes it and says whether the picture changed, and only then is it
  // entered in the history by `commit` (by default as one more change within `budget()`)
  // and the picture marked changed. When anything fails (memory, a result too large) the
  // picture is put back as it was, the history is left exactly as it was, and the answer
  // is false with the cause.
  bool change(const std::function<bool()>& change, const std::function<undo_history::step()>& keep,
              const std::function<void(undo_history::step)>& commit, const std::function<size_t()>& budget,
              failure_cause& cause);
  // One step back or forward through the history: `nothing` when there is none; `failed`
  // (memory for a turn, with the cause) leaves the picture and the history as they were.
  enum class walk { nothing, done, failed };
  walk undo(failure_cause& cause);
  walk redo(failure_cause& cause);
  // The next step of free rotation starts a new series from the picture as it is then.
  void forget_rotation();
  // The picture was written to `name` as `written`: unchanged from now on, and its file
  // holds what was written (its metadata kept).
  void saved(const std::wstring& name, PictureKind written);
  // The file the picture came from was written again to `name` whole, as it was read (an
  // animation no command changed): unchanged from now on, and the file holds what it held.
  void saved_whole(const std::wstring& name);

 private:
  walk step_through_history(bool back, failure_cause& cause);
};

// The answers to the question asked before a changed picture is dropped.
enum class save_answer { yes, no, cancel };  // "Oui", "Non", "Annuler"
// What a command that would drop the picture does once answered: Oui saves first and goes
// on only if the save left the picture unchanged (a failed or cancelled save keeps it),
// Non goes on without saving, Annuler stops.
enum class drop_step { go_on, save_first, stop };
drop_step after_answer(save_answer answer);
// Whether a command that would drop the document's picture may go on. Nothing is asked of
// an unchanged picture; otherwise `ask` puts the question and `save` tries to save.
bool may_drop_picture(const picture_document& document, const std::function<save_answer()>& ask,
                      const std::function<void()>& save);

// How the picture is shown: the window's, kept across pictures.
struct view_settings {
  double zoom = 0.5;  // screen pixels per picture pixel, 0.5 at start
  bool grid = false, frame = false, tiles = false, reticle = false;
  // Where the user moved the picture; unmoved (centred) at start and after every opening,
  // folder step or fit.
  view_pan pan;
  // "Toujours ajuster": every picture that comes in (open, paste, folder step) is fitted to
  // the view. For the run only, off at start.
  bool always_fit = false;
  // "Affichage lissé": below zoom 1 the view shows each screen pixel as the mean of the
  // picture pixels it covers. Off at start; full screen shows smoothly whatever it says.
  bool smooth = false;
};

// The program's one document and one view.
extern picture_document the_document;
extern view_settings the_view;

// The parts of both under the names the commands and views use.
extern std::unique_ptr<TBitmap>& image_bitmap;
extern undo_history& document_history;
extern std::unique_ptr<TBitmap>& rotation_source_bitmap;
extern std::wstring& current_file_name;
extern bool& picture_modified;
extern picture_info& document_source;
extern uint64_t& picture_generation;
extern picture_rect& picture_selection;
extern double& zoom_coefficient;
extern bool &show_grid, &show_frame, &show_tiles, &show_reticle;
extern view_pan& picture_pan;
extern bool& always_fit;
extern bool& smooth_display;

// Moves picture_generation on, where a change is made outside the operations below.
inline void note_picture_changed() { ++picture_generation; }

// The operations below that change the picture move picture_generation on.

// picture := the contents of `incoming`, swapped in without copying a pixel (`incoming`
// is left with the old ones). An existing picture object is kept, so whoever holds it
// sees the new picture; one is made when there is none.
void replace_picture(std::unique_ptr<TBitmap>& picture, TBitmap& incoming);
// picture := a new object, white, width x height at 24 bits per pixel.
void new_blank_picture(std::unique_ptr<TBitmap>& picture, int width, int height);
// The next step of free rotation starts a new series from the picture as it is then.
void forget_rotation_source(std::unique_ptr<TBitmap>& source);
// The source of free rotation: a copy of the picture made at the first step of a series
// and kept until forgotten, so that later steps never turn an already turned picture.
TBitmap& rotation_source(std::unique_ptr<TBitmap>& source, const TBitmap& picture);
