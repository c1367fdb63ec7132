// The sheet's gate: a destroy served inside a page's chooser (its modal
// loop) waits until the page's handler has returned, and a handler whose
// chooser answers after that stops where it stands.
#include "dialog/page_handler_gate.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "dialog/fake_page_controls.h"
#include "dialog/image_logic.h"
#include "dialog/movie_logic.h"
#include "dialog/page_fixture.h"
#include "dialog/resource_ids.h"
#include "dialog/text_layout_logic.h"
#include "dialog/text_properties_logic.h"
#include "fakes/fake_layer_platform.h"
#include "ticker/ticker_rig.h"

using namespace belumira;

namespace {
using dialogtest::FakeChoosers;
using dialogtest::FakeControls;

// Close returns true when it can take effect at once. The callback is then not called, since the
// caller already has its answer, and a later Run returns false without calling the handler.
TEST(PageHandlerGate, ClosesAtOnceWhenNoHandlerRuns) {
  int done = 0;
  PageHandlerGate gate([&] { ++done; });
  EXPECT_TRUE(gate.Run([] {}));
  EXPECT_TRUE(gate.Close());
  bool ran = false;
  EXPECT_FALSE(gate.Run([&] { ran = true; }));
  EXPECT_FALSE(ran);
  EXPECT_EQ(done, 0);  // nothing was running to wait for
}

// Handlers nest when a modal loop delivers another message, so the gate has to count them. Close
// is called from the innermost at depths 1 to 3 and returns false each time; the callback may come
// only after the outermost has returned.
TEST(PageHandlerGate, CloseInsideHandlersWaitsForTheOutermost) {
  for (int depth = 1; depth <= 3; ++depth) {
    std::vector<std::string> events;
    // The callback needs the gate it belongs to, so the pointer is filled in once the gate exists
    // and is read only when the callback runs.
    PageHandlerGate* self = nullptr;
    PageHandlerGate gate([&] { events.push_back("done, running " + std::to_string(self->Running())); });
    self = &gate;
    std::function<void(int)> handler = [&](int level) {
      if (level < depth) {
        gate.Run([&] { handler(level + 1); });
      } else {
        EXPECT_FALSE(gate.Close()) << depth;
      }
      events.push_back("returned " + std::to_string(level));
    };
    gate.Run([&] { handler(1); });
    // For depth 2 this gives "returned 2", "returned 1", "done, running 0": the count has already
    // dropped to 0 when the callback runs.
    std::vector<std::string> expected;
    for (int level = depth; level >= 1; --level) expected.push_back("returned " + std::to_string(level));
    expected.push_back("done, running 0");
    EXPECT_EQ(events, expected) << depth;
  }
}

// An error that has nothing to do with closing passes through Run to the caller. The handler must
// still be counted out and the waiting close completed, or the sheet would never go.
TEST(PageHandlerGate, AnotherErrorStillLeavesTheHandler) {
  int done = 0;
  PageHandlerGate gate([&] { ++done; });
  EXPECT_THROW(gate.Run([&] {
    gate.Close();
    throw std::runtime_error("page failed");
  }),
               std::runtime_error);
  EXPECT_EQ(gate.Running(), 0);
  EXPECT_EQ(done, 1);
}

// The first pick shows that the wrapper passes an answer through while the gate is open. After
// Close the refusal must come before the system's chooser is reached, so its log still holds just
// the one "color".
TEST(GatedChoosers, NoChooserOpensOnceTheSheetIsGoing) {
  // No callback is needed: Close is called with no handler running and takes effect at once.
  PageHandlerGate gate(nullptr);
  FakeChoosers system;
  GatedChoosers choosers(system, gate);
  system.colors.push_back(0x00FF00u);
  EXPECT_EQ(choosers.PickColor(1, 0), std::optional<std::uint32_t>(0x00FF00u));
  gate.Close();
  EXPECT_THROW(choosers.PickColor(1, 0), SheetClosing);
  EXPECT_THROW(choosers.PickFolder(1, u""), SheetClosing);
  EXPECT_EQ(system.opened, std::vector<std::string>{"color"});
}

// The system's chooser, whose modal loop serves what reaches the thread
// while it is open: here a destroy of the sheet, just before the user's
// answer comes back.
class ChoosersServingADestroy : public FakeChoosers {
 public:
  // Runs inside each chooser call; left empty, the class behaves like a plain FakeChoosers.
  std::function<void()> whileOpen;

  // Serve comes first, so the queued answer is returned only after the destroy has been served.
  // The other three choosers keep the same order.
  std::optional<std::uint32_t> PickColor(int ownerId, std::uint32_t initial) override {
    Serve();
    return FakeChoosers::PickColor(ownerId, initial);
  }
  std::optional<FontChoice> PickFont(int ownerId, const FontChoice& initial) override {
    Serve();
    return FakeChoosers::PickFont(ownerId, initial);
  }
  std::optional<std::u16string> PickFile(int ownerId, const std::vector<FileFilter>& filters,
                                         const std::u16string& defaultExtension, std::size_t maxChars) override {
    Serve();
    return FakeChoosers::PickFile(ownerId, filters, defaultExtension, maxChars);
  }
  std::optional<std::u16string> PickFolder(int ownerId, const std::u16string& title) override {
    Serve();
    return FakeChoosers::PickFolder(ownerId, title);
  }

 private:
  void Serve() {
    if (whileOpen) whileOpen();
  }
};

// The live objects and the four pages that open choosers.
struct Pages {
  // First, before the pages are made.
  dialogtest::PageValuesReset reset;
  // Declared before the logic objects that are built from them, so the ticker, the requests and
  // both layers exist first and are destroyed last.
  tickertest::TickerRig rig;
  TickerRequests requests;
  DCFrame movieFrame;
  fakes::FakeLayerPlatform layerFakes;
  ImageFrame imageFrame{layerFakes.Platform()};
  TextPropertiesLogic text{rig.ticker, requests};
  TextLayoutLogic box{rig.ticker};
  MovieLogic movie{movieFrame};
  ImageLogic image{imageFrame};
  FakeControls controls;

  // Set here, before any State() is taken, so the two checks belong to the starting state and do
  // not count as a change.
  Pages() {
    controls.checks[IDC_BOX_IMAGE] = true;
    controls.checks[IDC_BOX_COLOR] = true;
  }
  // The body runs before any member is destroyed, so the fakes and the image layer still exist at
  // this point.
  ~Pages() { layerFakes.decoder->Release(); }

  // Everything a chooser's answer could change.
  std::string State() {
    // A flat text lets two moments be compared with a single equality check, and the first can be
    // kept after the pages themselves are gone.
    std::ostringstream s;
    auto color = [&](const Color& c) { s << c.r << ',' << c.g << ',' << c.b << ',' << c.a << ' '; };
    color(rig.ticker.TextColor());
    color(rig.ticker.BoxColor());
    color(movieFrame.ColorKey());
    color(imageFrame.ColorKey());
    for (const std::u16string& text : {rig.ticker.GetFontName(), rig.ticker.GetImagePath()})
      s << std::string(text.begin(), text.end()) << ' ';
    s << image.ChosenFile().size() << ' ' << image.FolderBuffer().size() << ' ';
    s << PageValues().g_boxSwatchColor << ' ' << PageValues().g_movieSwatchColor << ' '
      << PageValues().g_imageSwatchColor << ' ';
    // Only the length of each text goes in, so a change to a text of equal length shows up only if
    // something else here changes with it.
    for (const auto& [id, text] : controls.texts) s << id << '=' << text.size() << ' ';
    for (const auto& [id, count] : controls.repaints) s << id << '*' << count << ' ';
    for (const auto& [id, checked] : controls.checks) s << id << (checked ? '+' : '-');
    return s.str();
  }
};

// One button that opens a chooser, together with the answer to queue before it is clicked.
struct ChooserClick {
  const char* name;
  std::function<void(Pages&, Choosers&)> click;
  std::function<void(FakeChoosers&)> answer;  // what the user answers
};

// Each answer must differ from what a new Pages holds, or the first half of the test below finds
// no change and fails. A further button that opens a chooser belongs in this table to be covered
// by both halves.
const ChooserClick kClicks[] = {
    {"text colour", [](Pages& p, Choosers& c) { p.text.OnClick(p.controls, c, IDC_TEXT_COLOR); },
     [](FakeChoosers& c) { c.colors.push_back(0x00FF00u); }},
    {"text font", [](Pages& p, Choosers& c) { p.text.OnClick(p.controls, c, IDC_TEXT_FONT); },
     [](FakeChoosers& c) {
       c.fonts.push_back(FontChoice{u"Courier New", -40, 300, true, false});
     }},
    {"box colour", [](Pages& p, Choosers& c) { p.box.OnClick(p.controls, c, IDC_BOX_PICK_COLOR); },
     [](FakeChoosers& c) { c.colors.push_back(0x00FF00u); }},
    {"box picture", [](Pages& p, Choosers& c) { p.box.OnClick(p.controls, c, IDC_BOX_BROWSE); },
     [](FakeChoosers& c) { c.files.push_back(u"C:\\pictures\\band.bmp"); }},
    {"movie key", [](Pages& p, Choosers& c) { p.movie.OnClick(p.controls, c, IDC_MOVIE_PICK_KEY); },
     [](FakeChoosers& c) { c.colors.push_back(0xFF0000u); }},
    {"image file", [](Pages& p, Choosers& c) { p.image.OnClick(p.controls, c, IDC_IMAGE_BROWSE); },
     [](FakeChoosers& c) { c.files.push_back(u"C:\\pictures\\red.bmp"); }},
    {"image folder", [](Pages& p, Choosers& c) { p.image.OnClick(p.controls, c, IDC_IMAGE_FOLDER_BROWSE); },
     [](FakeChoosers& c) { c.folders.push_back(u"C:\\pictures"); }},
    {"image key", [](Pages& p, Choosers& c) { p.image.OnClick(p.controls, c, IDC_IMAGE_PICK_KEY); },
     [](FakeChoosers& c) { c.colors.push_back(0x123456u); }},
};

// Runs each button twice on new pages: first undisturbed, where the answer must change the state,
// then with a destroy served while the chooser is open, where it must not.
TEST(GatedChoosers, AnAnswerAfterTheDestroyIsNotTakenAndTheDestroyWaits) {
  for (const ChooserClick& c : kClicks) {
    // Without a destroy the answer changes the page: the check below could fail.
    {
      // Held by pointer here and below, because the second half has to free the pages in the
      // middle of a click.
      auto pages = std::make_unique<Pages>();
      PageHandlerGate gate(nullptr);
      ChoosersServingADestroy system;
      GatedChoosers choosers(system, gate);
      c.answer(system);
      const std::string before = pages->State();
      EXPECT_TRUE(gate.Run([&] { c.click(*pages, choosers); })) << c.name;
      EXPECT_NE(pages->State(), before) << c.name;
    }
    // The destroy comes while the chooser is open: the sheet may not go yet;
    // once the handler has returned it goes, and with it what the page
    // edits (freed here, so a handler still running would read freed memory).
    auto pages = std::make_unique<Pages>();
    // Taken before the click, since the pages no longer exist once Run returns.
    const std::string before = pages->State();
    std::vector<std::string> events;
    std::string atDestroy;
    PageHandlerGate* self = nullptr;
    // The state is read before the reset, as this is the last moment at which the pages can be
    // looked at.
    PageHandlerGate gate([&] {
      events.push_back("destroyed, running " + std::to_string(self->Running()));
      atDestroy = pages->State();
      pages.reset();
    });
    self = &gate;
    ChoosersServingADestroy system;
    // Called from within the open chooser, thus with a handler running, so Close must return false
    // and leave the destroying to the callback.
    system.whileOpen = [&] { events.push_back(gate.Close() ? "closed at once" : "waits for the handler"); };
    GatedChoosers choosers(system, gate);
    c.answer(system);
    // Run returns true because the handler was started, even though it stopped at its chooser, and
    // no exception reaches the test. The pages are freed by the callback before Run returns.
    EXPECT_TRUE(gate.Run([&] { c.click(*pages, choosers); })) << c.name;
    // The order shows that the close was first put off and then carried out, with no handler left
    // running.
    EXPECT_EQ(events, (std::vector<std::string>{"waits for the handler", "destroyed, running 0"})) << c.name;
    // An answer was queued and the user gave it, yet nothing the page edits may have changed by
    // the time of the destroy.
    EXPECT_EQ(atDestroy, before) << c.name;
    EXPECT_EQ(pages, nullptr) << c.name;
    // No handler runs on a sheet that is going.
    bool ran = false;
    // The pages are gone by now, so a handler let through here would have nothing left to work on.
    EXPECT_FALSE(gate.Run([&] { ran = true; })) << c.name;
    EXPECT_FALSE(ran) << c.name;
  }
}

}  // namespace
