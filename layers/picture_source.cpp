#include "layers/picture_source.h"

namespace belumira {

namespace {
using State = PictureSource::State;
using Event = PictureSource::Event;
using Step = PictureSource::Step;

bool IsReload(Event event) {
  return event != Event::Loaded && event != Event::LoadFailed && event != Event::DeviceReleased;
}

// The state after a reload, whatever the state before it, except the file
// reload, where only the file's own picture may stay.
PictureSource::Transition AfterReload(State state, Event event, bool keepShown) {
  switch (event) {
    case Event::FileReload:
      if (keepShown && (state == State::FileShown || state == State::FileRekeying))
        return {State::FileRekeying, Step::LoadFileKeepShown};
      return {State::FileLoading, Step::LoadFile};
    case Event::NoFileReload:
      return {State::Empty, Step::DropShown};
    case Event::PipeReload:
      return {State::PipeLoading, Step::LoadPipe};
    case Event::FolderPictureTaken:
      return {State::FolderShown, Step::ShowFolderPicture};
    case Event::FolderNotReady:
      // Between two pictures the last one stays.
      return {State::FolderDue, Step::KeepShown};
    case Event::FolderWithoutAny:
      // Rather nothing than a picture of a folder or file no longer chosen.
      return {State::FolderDue, Step::DropShown};
    default:
      return {state, Step::Nothing};
  }
}
}  // namespace

PictureSource::Transition PictureSource::Next(State state, Event event, bool keepShown) {
  if (IsReload(event)) return AfterReload(state, event, keepShown);
  if (event == Event::DeviceReleased) return {State::Empty, Step::DropShown};
  const bool loaded = event == Event::Loaded;
  switch (state) {
    case State::FileLoading:
      return loaded ? Transition{State::FileShown, Step::ShowLoaded}
                    : Transition{State::Empty, Step::ReportFileFailure};
    case State::FileRekeying:
      // A failed keyed load leaves the unkeyed picture shown.
      return {State::FileShown, loaded ? Step::ShowLoaded : Step::ReportFileFailure};
    case State::PipeLoading:
      // A broken picture from the pipe keeps the previous one.
      return {State::PipeShown, loaded ? Step::ShowLoaded : Step::ReportPipeFailure};
    default:
      // Nothing is on its way: a result can only be a late one.
      return {state, loaded ? Step::DropLoaded : Step::Nothing};
  }
}

PictureSource::Step PictureSource::Handle(Event event) {
  // Every reload takes the mark, so a switch made in another mode is not
  // applied to a later file reload.
  const bool keepShown = IsReload(event) && m_keepShown.exchange(false);
  const Transition transition = Next(m_state, event, keepShown);
  m_state = transition.next;
  return transition.step;
}

const char* PictureSource::Name(State state) {
  switch (state) {
    case State::Empty:
      return "Empty";
    case State::FileLoading:
      return "FileLoading";
    case State::FileShown:
      return "FileShown";
    case State::FileRekeying:
      return "FileRekeying";
    case State::PipeLoading:
      return "PipeLoading";
    case State::PipeShown:
      return "PipeShown";
    case State::FolderDue:
      return "FolderDue";
    case State::FolderShown:
      return "FolderShown";
  }
  return "?";
}

const char* PictureSource::Name(Step step) {
  switch (step) {
    case Step::Nothing:
      return "Nothing";
    case Step::LoadFile:
      return "LoadFile";
    case Step::LoadFileKeepShown:
      return "LoadFileKeepShown";
    case Step::LoadPipe:
      return "LoadPipe";
    case Step::ShowFolderPicture:
      return "ShowFolderPicture";
    case Step::KeepShown:
      return "KeepShown";
    case Step::DropShown:
      return "DropShown";
    case Step::ShowLoaded:
      return "ShowLoaded";
    case Step::ReportFileFailure:
      return "ReportFileFailure";
    case Step::ReportPipeFailure:
      return "ReportPipeFailure";
    case Step::DropLoaded:
      return "DropLoaded";
  }
  return "?";
}

}  // namespace belumira
