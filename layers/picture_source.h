#pragma once
// Where the image layer's picture comes from and what it does next: a file,
// a rotating folder or a picture from the pipe, each loading or shown. The
// frame reports what happened (a reload of a source, a load finished or
// failed, the device gone) and carries out the step that comes back; every
// state and transition is in the one table in picture_source.cpp.
//
// Threads: the drawing thread reports events and reads the state; the
// keep-shown mark is set by the settings thread (a colour-key switch) and
// cleared by it (another file), and taken by the drawing thread's next
// reload.
#include <atomic>
#include <cstdint>

namespace belumira {

class PictureSource {
 public:
  enum class State {
    Empty,         // nothing shown, nothing on its way
    FileLoading,   // a file on its way; the layer is empty meanwhile
    FileShown,     // the file's picture is shown
    FileRekeying,  // the same file again with the key switched; its picture stays until then
    PipeLoading,   // a picture from the pipe on its way; whatever is shown stays
    PipeShown,     // the pipe's source chosen, its load done or failed
    FolderDue,     // a folder picture is due and not ready; the last one stays
    FolderShown,   // a folder picture is shown, the next not yet due
  };

  enum class Event {
    FileReload,          // a reload in file mode, a path set
    NoFileReload,        // a reload in file mode without a path
    PipeReload,          // a reload in pipe mode
    FolderPictureTaken,  // a reload in folder mode, and its picture was ready
    FolderNotReady,      // a reload in folder mode, no picture ready yet
    FolderWithoutAny,    // a reload in folder mode whose folder has no pictures
    Loaded,              // the load's texture is complete
    LoadFailed,          // the load or its texture failed
    DeviceReleased,
  };

  // What the frame does on a transition. Every reload first drops a load in
  // flight: its picture belongs to a source no longer asked for.
  enum class Step {
    Nothing,
    LoadFile,           // drop the shown picture, load the file
    LoadFileKeepShown,  // load the file, the shown picture stays until it is done
    LoadPipe,           // load the pipe's picture, the shown one stays
    ShowFolderPicture,  // the picture taken replaces the shown one
    KeepShown,          // nothing new: the shown picture stays
    DropShown,          // the layer empties
    ShowLoaded,         // the loaded texture replaces the shown one
    ReportFileFailure,  // logged and boxed; the layer stays as it is
    ReportPipeFailure,
    DropLoaded,  // a late result of a source no longer chosen
  };

  struct Transition {
    State next;
    Step step;
  };

  // The whole table: every state against every event. `keepShown`: the
  // colour-key mark was set for this reload.
  static Transition Next(State state, Event event, bool keepShown);

  // Drawing thread: applies `event`; a reload takes the keep-shown mark.
  Step Handle(Event event);
  State Current() const { return m_state; }
  bool Loading() const {
    return m_state == State::FileLoading || m_state == State::FileRekeying || m_state == State::PipeLoading;
  }

  // Settings thread: the next reload is the same file with the key switched.
  void MarkKeepShown() { m_keepShown = true; }
  // Settings thread: another file was chosen; nothing of the old one stays.
  void ForgetKeepShown() { m_keepShown = false; }

  static const char* Name(State state);
  static const char* Name(Step step);

 private:
  State m_state = State::Empty;  // drawing thread
  std::atomic<bool> m_keepShown{false};
};

}  // namespace belumira
