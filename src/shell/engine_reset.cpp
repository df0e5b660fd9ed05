/*
 * Tears down engine state module by module, with ResetShellState handling the shell's own part.
 * ResetEngineState stops the script thread first, then resets rendering, save data, sound, images,
 * movies, script, OS commands, the shell, layers, data sources and core, in that order.
 */
#include "shell/engine_reset.h"

#include "core/core_reset.h"
#include "datasrc/datasrc_reset.h"
#include "image/image_reset.h"
#include "layer/layer_reset.h"
#include "movie/movie_reset.h"
#include "oscmd/oscmd_reset.h"
#include "platform/audio_device.h"
#include "platform/messages.h"
#include "platform/window.h"
#include "render/render_reset.h"
#include "savedata/savedata_reset.h"
#include "script/script_reset.h"
#include "shell/appended_data.h"
#include "shell/display.h"
#include "shell/entry.h"
#include "shell/frame.h"
#include "shell/input.h"
#include "shell/menus.h"
#include "shell/startup.h"
#include "shell/switch_commands.h"
#include "shell/window_objects.h"
#include "sound/sound_reset.h"

void ResetShellState() {
  ResetEntryState();
  DestroyMenuSets();
  g_PendingPopup = 0;
  ResetSwitchCommandState();
  // Full screen is left before ResetDisplayState, so the sizes saved on entering are put back
  // while they still exist.
  if (IsFullscreen() && LeaveFullscreen(0) == 0) ClearFullscreenState();
  ResetDisplayState();
  ResetAppendedData();
  ReleaseTouchLibrary();
  ReleaseInputDevices();
  ResetStartupState();
  ReleaseWindowObjects();
  g_InCloseQuestion = 0;
  QuitPlatformVideo();
  SetWindowProcedure(nullptr);
  ClearWindowMessages();
  ResetFrameState();
}

void ResetEngineState() {
  // The script thread steps the tasks, draws and posts to the pixel workers:
  // nothing it reads may go while it runs.
  EndScriptThread();
  ResetRenderState();
  ResetSaveDataState();
  ResetSoundState();
  // SDL's audio, which a failed open leaves started.
  CloseAudioOutput();
  ResetImageState();
  ResetMovieState();
  ResetScriptState();
  ResetOsCommandState();
  // The shell is reset only after the script thread has ended at the start of ResetEngineState.
  ResetShellState();
  ResetLayerState();
  ResetDataSourceState();
  ResetCoreState();
}
