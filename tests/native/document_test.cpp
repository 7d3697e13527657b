// The document's operations without a window: what a failure leaves, the changed flag
// through the commands, the question asked before a changed picture is dropped, and the
// pictures that come in from outside.
#include "image/document.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

#include "support/picture_test_support.h"
#include "image/paste_plan.h"

using picture_test::paint_seeded;
using picture_test::state_of;

namespace {

// Every byte of a 24-bit picture inverted: its own exact inverse.
void invert(TBitmap& b) {
  // Only the first width*3 bytes of each row are touched, so the picture must be 24-bit. Running
  // it twice gives the pixels back, which is why the same function serves as both halves of an
  // exact undo step.
  const size_t used = size_t(b.Width()) * 3;
  for (int y = 0; y < b.Height(); ++y) {
    auto* row = static_cast<uint8_t*>(b.ScanLine(y));
    for (size_t i = 0; i < used; ++i) row[i] = uint8_t(~row[i]);
  }
}
// Used as both actions of an exact step, so that undoing that step fails as out of memory.
void fail_for_memory(TBitmap&) { throw std::bad_alloc(); }

// Everything a failure must leave as it was (the change counter aside: it moves on
// whenever the pixels may have moved).
struct whole_state {
  // Pixels, size and format as captured by state_of, or an empty BitmapState when there is no
  // picture; has_picture tells those two cases apart.
  picture_test::BitmapState picture;
  bool has_picture;
  // History counts and held memory: a failure that dropped or added a step, or freed held pixels,
  // shows here.
  size_t undo_count, redo_count, held_bytes;
  bool rotation_continues, has_rotation_source;
  std::wstring file_name;
  bool modified;
  PictureKind kind;
  std::vector<uint8_t> exif;
  picture_rect selection;

  explicit whole_state(const picture_document& d)
      : picture(d.picture ? state_of(*d.picture) : picture_test::BitmapState{}),
        has_picture(bool(d.picture)),
        undo_count(d.history.undo_count()),
        redo_count(d.history.redo_count()),
        held_bytes(d.history.held_bytes()),
        rotation_continues(d.history.rotation_continues()),
        has_rotation_source(bool(d.rotation_source)),
        file_name(d.file_name),
        modified(d.modified),
        kind(d.source.kind),
        exif(d.source.metadata.exif),
        selection(d.selection) {}
  bool operator==(const whole_state& o) const {
    return picture == o.picture && has_picture == o.has_picture && undo_count == o.undo_count &&
           redo_count == o.redo_count && held_bytes == o.held_bytes && rotation_continues == o.rotation_continues &&
           has_rotation_source == o.has_rotation_source && file_name == o.file_name && modified == o.modified &&
           kind == o.kind && exif == o.exif && selection == o.selection;
  }
};

// The largest size_t, passed wherever the history takes a memory limit in these tests.
constexpr size_t unlimited = ~size_t(0);

// A document with something in every part: a palette picture (which a failed change must
// give back palette and all), one copy and one exact step with one of them undone, a
// rotation source, a file, metadata, a selection, a change not saved.
void fill(picture_document& d) {
  d.picture = std::make_unique<TBitmap>();
  paint_seeded(*d.picture, 9, 5, 1);
  // A copy of the picture, then the inverted picture with an exact invert pair, then a copy of the
  // inverted picture.
  d.history.commit(undo_history::step::copy_of(*d.picture), unlimited);
  invert(*d.picture);
  d.history.commit(undo_history::step::exact(invert, invert), unlimited);
  d.history.commit(undo_history::step::copy_of(*d.picture), unlimited);
  // The undo must succeed, so the history has something on its redo side and a failure that loses
  // it is noticed.
  ASSERT_TRUE(d.history.undo(*d.picture));
  // The 8-bit format is set after the undo, so the current picture has a palette that a failed
  // change must give back as well.
  d.picture->SetPixelFormat(pf8bit);
  ASSERT_FALSE(d.picture->Palette().empty());
  d.rotation_source = std::make_unique<TBitmap>();
  d.rotation_source->Assign(*d.picture);
  d.file_name = L"c:\\photos\\été.jpg";
  d.modified = true;
  d.source.kind = PictureKind::jpeg;
  d.source.metadata.exif = {'I', 'I', '*', 0};
  d.selection = {1, 1, 4, 3};
}

}  // namespace

TEST(document, a_failed_open_change_or_undo_leaves_everything_as_it_was) {
  struct failing {
    const char* name;
    std::function<void(picture_document&)> run;
  };
  // Each throws or answers false, with the cause it is told by where one is told.
  auto open_failing = [](std::function<void(TBitmap&)> read) {
    // A path other than fill's, with a reader that marks the file as PNG before calling read. If
    // anything of that reached the document, file_name or kind would differ.
    return [read](picture_document& d) {
      d.open(L"c:\\autre.png", [&](TBitmap& loaded, picture_info& found) {
        found.kind = PictureKind::png;
        read(loaded);
      });
    };
  };
  auto change_failing = [](failure_cause expected, std::function<bool()> change,
                           std::function<undo_history::step()> keep = nullptr) {
    // Runs d.change with the given change, the optional step maker and an unlimited limit, and
    // expects false together with the expected cause.
    return [=](picture_document& d) {
      failure_cause cause{};
      EXPECT_FALSE(d.change(change, keep, nullptr, [] { return unlimited; }, cause));
      EXPECT_EQ(cause, expected);
    };
  };
  picture_document* current = nullptr;  // the document under test, for the changes below
  // Repaints the current picture at 3x3, so a change left in place after its failure shows in the
  // size as well as the pixels.
  auto scribble = [&] {
    paint_seeded(*current->picture, 3, 3, 7);  // a change that got half way
    return true;
  };
  const failing cases[] = {
      {"open out of memory", open_failing([](TBitmap& b) {
         // The loaded bitmap already has pixels when the reader throws, and the open must not keep
         // them.
         paint_seeded(b, 4, 4, 2);
         throw std::bad_alloc();
       })},
      {"open too large", open_failing([](TBitmap&) { throw EBitmapError(failure_cause::too_large, "too large"); })},
      {"open damaged", open_failing([](TBitmap& b) {
         paint_seeded(b, 2, 2, 3);
         throw std::runtime_error("damaged");
       })},
      {"change out of memory half way", change_failing(failure_cause::out_of_memory, [&] {
         scribble();
         throw std::bad_alloc();
         return true;
       })},
      {"change to a result too large", change_failing(failure_cause::too_large, [&] {
         scribble();
         throw EBitmapError(failure_cause::too_large, "x");
         return true;
       })},
      {"change refused by the bitmap", change_failing(failure_cause::out_of_memory, [&] {
         scribble();
         throw EBitmapError("x");
         return true;
       })},
      {"change that throws anything else", change_failing(failure_cause::unexpected, [&]() -> bool { throw 1; })},
      {"keeping the change out of memory",
       change_failing(failure_cause::out_of_memory, [&] { return scribble(); },
                      []() -> undo_history::step { throw std::bad_alloc(); })},
      {"exact change failing before it touches the picture",
       change_failing(failure_cause::out_of_memory, []() -> bool { throw std::bad_alloc(); },
                      [&] {
                        // Whatever this conversion did before the change throws, the state check
                        // still needs the palette picture back.
                        current->picture->SetPixelFormat(pf24bit);  // as the exact pair starts
                        return undo_history::step::exact(invert, invert);
                      })},
      {"taken picture, change out of memory", change_failing(failure_cause::out_of_memory, [&] {
         scribble();
         throw std::bad_alloc();
         return true;
       }, [&] { return undo_history::step::taking(*current->picture); })},
      {"undo out of memory", [](picture_document& d) {
         d.history.commit(undo_history::step::exact(fail_for_memory, fail_for_memory), unlimited);
         const whole_state before(d);
         failure_cause cause{};
         EXPECT_EQ(d.undo(cause), picture_document::walk::failed);
         EXPECT_EQ(cause, failure_cause::out_of_memory);
         EXPECT_TRUE(whole_state(d) == before);
       }},
  };
  for (const failing& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a freshly filled document, and current points the scribble and step-maker
    // lambdas at it.
    picture_document d;
    fill(d);
    current = &d;
    const whole_state before(d);
    // Opens are expected to throw and changes to report failure through their result, so any
    // exception is swallowed here; an open that returns normally fails the test.
    try {
      c.run(d);
      if (std::strncmp(c.name, "open", 4) == 0) {
        ADD_FAILURE() << "the open went through";
      }
    } catch (...) {
    }
    if (std::strncmp(c.name, "undo", 4) != 0) {
      EXPECT_TRUE(whole_state(d) == before);
    }
  }
}

TEST(document, the_changed_flag_through_every_command) {
  picture_document d;
  failure_cause cause{};
  // The change inverts the picture and returns true, returns false without touching it, or throws
  // bad_alloc. d.change reports true even when the function reports no change, and false when it
  // throws.
  auto change = [&](bool changes, bool fails = false) {
    return d.change(
        [&] {
          if (fails) throw std::bad_alloc();
          if (changes) invert(*d.picture);
          return changes;
        },
        nullptr, nullptr, [] { return unlimited; }, cause);
  };
  auto read_picture = [](TBitmap& b, picture_info& found) {
    paint_seeded(b, 6, 4, 5);
    found.kind = PictureKind::jpeg;
  };
  TBitmap pasted;
  struct step {
    const char* name;
    std::function<void()> run;
    bool modified;
    const wchar_t* file_name;
  };
  // The steps run in order on one document, and each is followed by the flag and file name it must
  // leave.
  const step steps[] = {
      {"new", [&] { d.new_blank(8, 6); }, false, L""},
      {"effect", [&] { EXPECT_TRUE(change(true)); }, true, L""},
      {"save", [&] { d.saved(L"a.png", PictureKind::png); }, false, L"a.png"},
      {"effect that changes nothing", [&] { EXPECT_TRUE(change(false)); }, false, L"a.png"},
      {"failed effect", [&] { EXPECT_FALSE(change(true, true)); }, false, L"a.png"},
      {"snapshot", [&] { d.snapshot(unlimited); }, false, L"a.png"},
      {"undo", [&] { EXPECT_EQ(d.undo(cause), picture_document::walk::done); }, true, L"a.png"},
      {"redo", [&] { EXPECT_EQ(d.redo(cause), picture_document::walk::done); }, true, L"a.png"},
      {"save again", [&] { d.saved(L"a.png", PictureKind::png); }, false, L"a.png"},
      {"redo with nothing to redo", [&] { EXPECT_EQ(d.redo(cause), picture_document::walk::nothing); }, false,
       L"a.png"},
      {"effect before an open", [&] { EXPECT_TRUE(change(true)); }, true, L"a.png"},
      {"open", [&] { d.open(L"b.jpg", read_picture); }, false, L"b.jpg"},
      {"undo after an open", [&] { EXPECT_EQ(d.undo(cause), picture_document::walk::nothing); }, false, L"b.jpg"},
      {"paste", [&] {
         // A paste sets the flag and forgets the file name.
         paint_seeded(pasted, 3, 3, 9);
         d.take_pasted(pasted);
       }, true, L""},
      {"failed open", [&] {
         // The failed open throws through to the caller and leaves the flag and the empty name
         // left by the paste.
         EXPECT_THROW(d.open(L"c.jpg", [](TBitmap&, picture_info&) { throw std::bad_alloc(); }), std::bad_alloc);
       }, true, L""},
      {"new again", [&] { d.new_blank(2, 2); }, false, L""},
      {"effect before saving whole", [&] { EXPECT_TRUE(change(true)); }, true, L""},
      {"saved whole", [&] { d.saved_whole(L"e.gif"); }, false, L"e.gif"},
  };
  for (const step& s : steps) {
    SCOPED_TRACE(s.name);
    s.run();
    EXPECT_EQ(d.modified, s.modified);
    EXPECT_EQ(d.file_name, s.file_name);
  }
}

TEST(document, the_question_before_a_changed_picture_is_dropped) {
  struct row {
    bool modified;
    save_answer answer;
    bool save_works;
    bool asked, saved, goes_on;
  };
  // Columns: the flag before, the answer, whether the save clears the flag, then whether the
  // question was asked, the save was run and the drop may go on. An unchanged picture goes without
  // a question, yes goes on only if the save cleared the flag, no goes on unsaved, and cancel
  // stops even when a save would work.
  const row rows[] = {
      {false, save_answer::cancel, false, false, false, true},
      {true, save_answer::yes, true, true, true, true},
      {true, save_answer::yes, false, true, true, false},  // a failed or cancelled save keeps the flag
      {true, save_answer::no, false, true, false, true},
      {true, save_answer::cancel, true, true, false, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << "modified " << r.modified << ", answer " << int(r.answer));
    picture_document d;
    d.modified = r.modified;
    bool asked = false, saved = false;
    const bool goes_on = may_drop_picture(
        d,
        [&] {
          asked = true;
          return r.answer;
        },
        [&] {
          saved = true;
          if (r.save_works) d.modified = false;
        });
    EXPECT_EQ(asked, r.asked);
    EXPECT_EQ(saved, r.saved);
    EXPECT_EQ(goes_on, r.goes_on);
  }
}

TEST(document, a_picture_that_comes_in_keeps_or_starts_the_history_and_leaves_nothing_of_the_file) {
  // Undo after a new or pasted picture still brings back the picture before it (even when
  // the last change was an exact pair, which needs the picture it made); after an open it
  // brings back nothing.
  struct incoming {
    const char* name;
    std::function<void(picture_document&)> run;
    bool undo_brings_back;
    bool keeps_object;  // whoever holds the picture sees the new one
    bool modified;
    PictureKind kind;
    const wchar_t* file_name;
  };
  const incoming cases[] = {
      {"new", [](picture_document& d) { d.new_blank(4, 4); }, true, false, false, PictureKind::none, L""},
      {"paste", [](picture_document& d) {
         TBitmap pasted;
         paint_seeded(pasted, 5, 2, 4);
         const auto before = state_of(*d.picture);
         d.take_pasted(pasted);
         EXPECT_EQ(state_of(pasted), before);  // the old pixels, swapped out
       }, true, true, true, PictureKind::none, L""},
      {"open", [](picture_document& d) {
         d.open(L"d.gif", [](TBitmap& b, picture_info& found) {
           paint_seeded(b, 2, 7, 6);
           found.kind = PictureKind::gif;
         });
       }, false, true, false, PictureKind::gif, L"d.gif"},
  };
  for (const incoming& c : cases) {
    SCOPED_TRACE(c.name);
    picture_document d;
    fill(d);
    // Converted back to 24-bit so that invert works on three bytes per pixel; first records that
    // picture.
    d.picture->SetPixelFormat(pf24bit);
    const auto first = state_of(*d.picture);
    invert(*d.picture);
    // The last step committed is now an exact pair, so undoing it needs the inverted pixels that
    // the incoming picture replaces.
    d.history.commit(undo_history::step::exact(invert, invert), unlimited);
    const TBitmap* object = d.picture.get();
    // The generation is recorded so the test can check that every way in moves it forward.
    const uint64_t generation = d.generation;
    c.run(d);
    // Every way in clears the metadata, selection, rotation source and redo side. Only new gives a
    // new object, and only open sets a file name and kind.
    EXPECT_GT(d.generation, generation);
    EXPECT_EQ(d.modified, c.modified);
    EXPECT_EQ(d.source.kind, c.kind);
    EXPECT_TRUE(d.source.metadata.exif.empty());
    EXPECT_EQ(d.file_name, c.file_name);
    EXPECT_TRUE(d.selection.empty());
    EXPECT_FALSE(d.rotation_source);
    EXPECT_FALSE(d.history.can_redo());
    EXPECT_EQ(d.picture.get() == object, c.keeps_object);
    failure_cause cause{};
    // After new or paste, one undo gives back exactly the first picture; after open, undo has
    // nothing to do.
    if (c.undo_brings_back) {
      ASSERT_EQ(d.undo(cause), picture_document::walk::done);
      EXPECT_EQ(state_of(*d.picture), first);
    } else {
      EXPECT_EQ(d.undo(cause), picture_document::walk::nothing);
    }
  }
}

TEST(document, what_a_paste_does_with_what_the_clipboard_offers) {
  // A failed paste (held clipboard, broken or too large a bitmap) is told before any
  // question and any change; only a paste that brings another picture asks first.
  const std::wstring too_long = L"c:\\" + std::wstring(longest_pasted_name, L'a') + L".png";
  struct row {
    const char* name;
    bool opened, data_object, bitmap, unreadable, out_of_memory;
    std::vector<std::wstring> files;
    paste_way way;
    failure_cause cause;
    bool asks;
  };
  const failure_cause any = failure_cause::unexpected;
  // A bitmap next to a data object is not taken: the data object is used, and with no files the
  // paste beeps. Files give open_files either way, but the question is asked only when a listed
  // file is a picture within the name limit.
  const row rows[] = {
      {"clipboard held", false, false, true, false, false, {}, paste_way::tell, failure_cause::clipboard_busy, false},
      {"broken bitmap", true, false, false, true, false, {}, paste_way::tell, failure_cause::pasted_bitmap_unreadable, false},
      {"bitmap out of memory", true, false, false, false, true, {}, paste_way::tell, failure_cause::out_of_memory, false},
      {"a bitmap", true, false, true, false, false, {}, paste_way::take_bitmap, any, true},
      {"nothing", true, false, false, false, false, {}, paste_way::beep, any, false},
      {"a data object without files", true, true, false, false, false, {}, paste_way::beep, any, false},
      {"a bitmap beside a data object", true, true, true, false, false, {}, paste_way::beep, any, false},
      {"pictures", true, true, false, false, false, {L"a.jpg", L"b.txt"}, paste_way::open_files, any, true},
      {"no picture among the files", true, true, false, false, false, {L"a.txt", too_long}, paste_way::open_files, any,
       false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    paste_offer offer;
    offer.opened = r.opened;
    offer.data_object = r.data_object;
    if (r.bitmap) offer.bitmap = std::make_unique<TBitmap>();
    offer.bitmap_unreadable = r.unreadable;
    offer.out_of_memory = r.out_of_memory;
    offer.files = r.files;
    const paste_plan plan = plan_paste(offer);
    EXPECT_EQ(plan.way, r.way);
    // The cause is only meaningful for a plan that tells.
    if (r.way == paste_way::tell) {
      EXPECT_EQ(plan.cause, r.cause);
    }
    EXPECT_EQ(plan.asks, r.asks);
  }
  struct name {
    std::wstring file;
    bool refused;
    failure_cause cause;
  };
  // A text file is refused as not read, and a name over the limit as too long. The last name is
  // the final longest_pasted_name characters of too_long, exactly at the limit, and is accepted.
  const name names[] = {
      {L"c:\\x\\a.png", false, any},
      {L"c:\\x\\notes.txt", true, failure_cause::format_not_read},
      {too_long, true, failure_cause::name_too_long},
      {too_long.substr(too_long.size() - longest_pasted_name), false, any},  // exactly the longest
  };
  for (const name& n : names) {
    // When a name is accepted, cause keeps the value it came in with.
    failure_cause cause = any;
    EXPECT_EQ(pasted_file_refused(n.file, cause), n.refused) << n.file.size();
    EXPECT_EQ(cause, n.cause) << n.file.size();
  }
}
