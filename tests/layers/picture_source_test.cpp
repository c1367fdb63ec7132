// Every transition of the image layer's picture source, by table.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

#include "layers/picture_source.h"

using namespace belumira;

namespace {

using S = PictureSource::State;
using E = PictureSource::Event;
using P = PictureSource::Step;

// One row of the table: in `state`, with the keep-shown mark set or not, `event` must lead to
// `next` and ask the caller for `step`. For example, FileShown with a marked FileReload goes to
// FileRekeying and answers LoadFileKeepShown, while the same reload unmarked goes to FileLoading
// and answers LoadFile.
struct TransitionCase {
  S state;
  E event;
  bool keepShown;
  S next;
  P step;
};

// The completeness test walks this list and kEvents, not the enums themselves, so a state or event
// added to PictureSource has to be added here by hand before its missing rows are noticed.
constexpr S kStates[] = {S::Empty,       S::FileLoading, S::FileShown, S::FileRekeying,
                         S::PipeLoading, S::PipeShown,   S::FolderDue, S::FolderShown};
// FileReload has two rows for each state in the table, one per value of the mark; the other eight
// events have one row, unmarked. That makes ten rows for each of the eight states, 80 in all.
constexpr E kEvents[] = {E::FileReload,       E::NoFileReload, E::PipeReload, E::FolderPictureTaken, E::FolderNotReady,
                         E::FolderWithoutAny, E::Loaded,       E::LoadFailed, E::DeviceReleased};

// Only the file's own picture stays for a keyed reload of it; a late result
// of a source no longer chosen is dropped; a failure keeps what was shown
// except for a new file, whose layer was emptied at its reload.
const TransitionCase kTable[] = {
    {S::Empty, E::FileReload, false, S::FileLoading, P::LoadFile},
    {S::Empty, E::FileReload, true, S::FileLoading, P::LoadFile},
    {S::Empty, E::NoFileReload, false, S::Empty, P::DropShown},
    {S::Empty, E::PipeReload, false, S::PipeLoading, P::LoadPipe},
    {S::Empty, E::FolderPictureTaken, false, S::FolderShown, P::ShowFolderPicture},
    {S::Empty, E::FolderNotReady, false, S::FolderDue, P::KeepShown},
    {S::Empty, E::FolderWithoutAny, false, S::FolderDue, P::DropShown},
    {S::Empty, E::Loaded, false, S::Empty, P::DropLoaded},
    {S::Empty, E::LoadFailed, false, S::Empty, P::Nothing},
    {S::Empty, E::DeviceReleased, false, S::Empty, P::DropShown},
    {S::FileLoading, E::FileReload, false, S::FileLoading, P::LoadFile},
    {S::FileLoading, E::FileReload, true, S::FileLoading, P::LoadFile},
    {S::FileLoading, E::NoFileReload, false, S::Empty, P::DropShown},
    {S::FileLoading, E::PipeReload, false, S::PipeLoading, P::LoadPipe},
    {S::FileLoading, E::FolderPictureTaken, false, S::FolderShown, P::ShowFolderPicture},
    {S::FileLoading, E::FolderNotReady, false, S::FolderDue, P::KeepShown},
    {S::FileLoading, E::FolderWithoutAny, false, S::FolderDue, P::DropShown},
    {S::FileLoading, E::Loaded, false, S::FileShown, P::ShowLoaded},
    {S::FileLoading, E::LoadFailed, false, S::Empty, P::ReportFileFailure},
    {S::FileLoading, E::DeviceReleased, false, S::Empty, P::DropShown},
    {S::FileShown, E::FileReload, false, S::FileLoading, P::LoadFile},
    {S::FileShown, E::FileReload, true, S::FileRekeying, P::LoadFileKeepShown},
    {S::FileShown, E::NoFileReload, false, S::Empty, P::DropShown},
    {S::FileShown, E::PipeReload, false, S::PipeLoading, P::LoadPipe},
    {S::FileShown, E::FolderPictureTaken, false, S::FolderShown, P::ShowFolderPicture},
    {S::FileShown, E::FolderNotReady, false, S::FolderDue, P::KeepShown},
    {S::FileShown, E::FolderWithoutAny, false, S::FolderDue, P::DropShown},
    {S::FileShown, E::Loaded, false, S::FileShown, P::DropLoaded},
    {S::FileShown, E::LoadFailed, false, S::FileShown, P::Nothing},
    {S::FileShown, E::DeviceReleased, false, S::Empty, P::DropShown},
    {S::FileRekeying, E::FileReload, false, S::FileLoading, P::LoadFile},
    {S::FileRekeying, E::FileReload, true, S::FileRekeying, P::LoadFileKeepShown},
    {S::FileRekeying, E::NoFileReload, false, S::Empty, P::DropShown},
    {S::FileRekeying, E::PipeReload, false, S::PipeLoading, P::LoadPipe},
    {S::FileRekeying, E::FolderPictureTaken, false, S::FolderShown, P::ShowFolderPicture},
    {S::FileRekeying, E::FolderNotReady, false, S::FolderDue, P::KeepShown},
    {S::FileRekeying, E::FolderWithoutAny, false, S::FolderDue, P::DropShown},
    {S::FileRekeying, E::Loaded, false, S::FileShown, P::ShowLoaded},
    {S::FileRekeying, E::LoadFailed, false, S::FileShown, P::ReportFileFailure},
    {S::FileRekeying, E::DeviceReleased, false, S::Empty, P::DropShown},
    {S::PipeLoading, E::FileReload, false, S::FileLoading, P::LoadFile},
    {S::PipeLoading, E::FileReload, true, S::FileLoading, P::LoadFile},
    {S::PipeLoading, E::NoFileReload, false, S::Empty, P::DropShown},
    {S::PipeLoading, E::PipeReload, false, S::PipeLoading, P::LoadPipe},
    {S::PipeLoading, E::FolderPictureTaken, false, S::FolderShown, P::ShowFolderPicture},
    {S::PipeLoading, E::FolderNotReady, false, S::FolderDue, P::KeepShown},
    {S::PipeLoading, E::FolderWithoutAny, false, S::FolderDue, P::DropShown},
    {S::PipeLoading, E::Loaded, false, S::PipeShown, P::ShowLoaded},
    {S::PipeLoading, E::LoadFailed, false, S::PipeShown, P::ReportPipeFailure},
    {S::PipeLoading, E::DeviceReleased, false, S::Empty, P::DropShown},
    {S::PipeShown, E::FileReload, false, S::FileLoading, P::LoadFile},
    {S::PipeShown, E::FileReload, true, S::FileLoading, P::LoadFile},
    {S::PipeShown, E::NoFileReload, false, S::Empty, P::DropShown},
    {S::PipeShown, E::PipeReload, false, S::PipeLoading, P::LoadPipe},
    {S::PipeShown, E::FolderPictureTaken, false, S::FolderShown, P::ShowFolderPicture},
    {S::PipeShown, E::FolderNotReady, false, S::FolderDue, P::KeepShown},
    {S::PipeShown, E::FolderWithoutAny, false, S::FolderDue, P::DropShown},
    {S::PipeShown, E::Loaded, false, S::PipeShown, P::DropLoaded},
    {S::PipeShown, E::LoadFailed, false, S::PipeShown, P::Nothing},
    {S::PipeShown, E::DeviceReleased, false, S::Empty, P::DropShown},
    {S::FolderDue, E::FileReload, false, S::FileLoading, P::LoadFile},
    {S::FolderDue, E::FileReload, true, S::FileLoading, P::LoadFile},
    {S::FolderDue, E::NoFileReload, false, S::Empty, P::DropShown},
    {S::FolderDue, E::PipeReload, false, S::PipeLoading, P::LoadPipe},
    {S::FolderDue, E::FolderPictureTaken, false, S::FolderShown, P::ShowFolderPicture},
    {S::FolderDue, E::FolderNotReady, false, S::FolderDue, P::KeepShown},
    {S::FolderDue, E::FolderWithoutAny, false, S::FolderDue, P::DropShown},
    {S::FolderDue, E::Loaded, false, S::FolderDue, P::DropLoaded},
    {S::FolderDue, E::LoadFailed, false, S::FolderDue, P::Nothing},
    {S::FolderDue, E::DeviceReleased, false, S::Empty, P::DropShown},
    {S::FolderShown, E::FileReload, false, S::FileLoading, P::LoadFile},
    {S::FolderShown, E::FileReload, true, S::FileLoading, P::LoadFile},
    {S::FolderShown, E::NoFileReload, false, S::Empty, P::DropShown},
    {S::FolderShown, E::PipeReload, false, S::PipeLoading, P::LoadPipe},
    {S::FolderShown, E::FolderPictureTaken, false, S::FolderShown, P::ShowFolderPicture},
    {S::FolderShown, E::FolderNotReady, false, S::FolderDue, P::KeepShown},
    {S::FolderShown, E::FolderWithoutAny, false, S::FolderDue, P::DropShown},
    {S::FolderShown, E::Loaded, false, S::FolderShown, P::DropLoaded},
    {S::FolderShown, E::LoadFailed, false, S::FolderShown, P::Nothing},
    {S::FolderShown, E::DeviceReleased, false, S::Empty, P::DropShown},
};

// Holds nothing of its own; it only ties the row type to TEST_P, so that each row runs as a
// separate test and a failure does not hide the rows after it.
class PictureSourceTable : public ::testing::TestWithParam<TransitionCase> {};

// Next is called on the class with the state passed in, so no row depends on the one before it and
// the rows may run in any order or alone.
TEST_P(PictureSourceTable, GoesToItsStateWithItsStep) {
  const TransitionCase& c = GetParam();
  const PictureSource::Transition t = PictureSource::Next(c.state, c.event, c.keepShown);
  // Comparing names rather than enum values makes a failure print readable words. The std::string
  // on one side makes this a comparison of text, even where Name returns a plain character
  // pointer.
  EXPECT_EQ(PictureSource::Name(t.next), std::string(PictureSource::Name(c.next)));
  EXPECT_EQ(PictureSource::Name(t.step), std::string(PictureSource::Name(c.step)));
}

// Makes one test for each row of kTable, so a new row needs no further registration.
INSTANTIATE_TEST_SUITE_P(EveryTransition, PictureSourceTable, ::testing::ValuesIn(kTable));

// Guards the table itself, not PictureSource: without it, a deleted row would simply be one test
// fewer and nothing would fail.
TEST(PictureSource, TheTableHoldsEveryStateAgainstEveryEvent) {
  std::set<std::pair<int, int>> seen;
  // The mark is left out of the key, so the two FileReload rows of a state fall together into one
  // entry: 80 rows give 72 pairs, eight states times nine events. Both FileReload rows therefore
  // have to be kept by hand.
  for (const TransitionCase& c : kTable) seen.insert({static_cast<int>(c.state), static_cast<int>(c.event)});
  for (S state : kStates)
    for (E event : kEvents)
      EXPECT_EQ(seen.count({static_cast<int>(state), static_cast<int>(event)}), 1u)
          << PictureSource::Name(state) << " " << static_cast<int>(event);
}

// The mark matters only to a file reload: any other event answers the same
// with it.
TEST(PictureSource, TheMarkChangesOnlyAFileReload) {
  // The table holds these events only unmarked. Asking Next twice and comparing the answers covers
  // the marked half without doubling the table: eight states times eight events, 64 pairs.
  for (S state : kStates)
    for (E event : kEvents) {
      // The one event where the mark may count: from FileShown or FileRekeying it turns LoadFile
      // into LoadFileKeepShown.
      if (event == E::FileReload) continue;
      const auto without = PictureSource::Next(state, event, false);
      const auto with = PictureSource::Next(state, event, true);
      EXPECT_EQ(with.next, without.next);
      EXPECT_EQ(with.step, without.step);
    }
}

// The colour-key mark is taken by the next reload, whatever its mode, and by
// nothing else.
TEST(PictureSource, TheKeepShownMarkIsTakenByTheNextReloadOnly) {
  // Drives one object through a sequence, since the mark lives in the source between events and
  // the stateless Next cannot show when it is taken. Each Handle moves the state on, so the order
  // of these lines matters and one taken out changes what the later ones should answer.
  PictureSource source;
  EXPECT_EQ(source.Handle(E::FileReload), P::LoadFile);
  // The source is now in FileShown, where a marked reload and an unmarked one get different
  // answers. The checks of the mark below depend on being there.
  EXPECT_EQ(source.Handle(E::Loaded), P::ShowLoaded);
  source.MarkKeepShown();
  EXPECT_EQ(source.Handle(E::Loaded), P::DropLoaded);  // not a reload: the mark stays
  EXPECT_EQ(source.Handle(E::FileReload), P::LoadFileKeepShown);
  EXPECT_EQ(source.Current(), S::FileRekeying);
  // Rekeying counts as loading although the old picture is still shown.
  EXPECT_TRUE(source.Loading());
  EXPECT_EQ(source.Handle(E::Loaded), P::ShowLoaded);
  // Back in FileShown, the same reload that answered LoadFileKeepShown above now answers LoadFile,
  // which shows that the first reload cleared the mark.
  EXPECT_EQ(source.Handle(E::FileReload), P::LoadFile);  // used up
  EXPECT_EQ(source.Handle(E::Loaded), P::ShowLoaded);

  source.MarkKeepShown();
  // The step KeepShown is not an effect of the mark: FolderNotReady answers it from every state,
  // marked or not, and goes to FolderDue.
  EXPECT_EQ(source.Handle(E::FolderNotReady), P::KeepShown);  // taken by the folder's reload
  EXPECT_EQ(source.Handle(E::FileReload), P::LoadFile);

  // Set while the file is still loading. Had the mark survived ForgetKeepShown, the reload after
  // the next Loaded would start from FileShown and answer LoadFileKeepShown; LoadFile shows that
  // it was cleared.
  source.MarkKeepShown();
  source.ForgetKeepShown();  // another file chosen
  EXPECT_EQ(source.Handle(E::Loaded), P::ShowLoaded);
  EXPECT_EQ(source.Handle(E::FileReload), P::LoadFile);
}

}  // namespace
