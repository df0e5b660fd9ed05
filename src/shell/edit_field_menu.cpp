/*
 * Builds and opens the right-click menu of one edit field. OpenEditFieldMenu reads the field's
 * state, refills the shared menu with commands enabled according to that state, records which
 * field it belongs to and opens the popup at the click point. The chosen item's id comes back
 * through CarryOutEditFieldCommand, which sends it to the recorded field.
 */
#include "shell/edit_field_menu.h"

#include "oscmd/menu_sets.h"
#include "platform/edit_field.h"
#include "platform/input_devices.h"
#include "platform/messages.h"
#include "shell/menu_presenter.h"

namespace {

// Reused on every opening: its items are replaced each time a menu opens.
MenuHandle g_EditFieldMenu;
// The field whose menu is open.
uint64_t g_MenuFieldId = 0;

MenuItem CommandItem(EditFieldCommand command, const char* text, bool enabled) {
  MenuItem item;
  // The item id is the command's own value, so CarryOutEditFieldCommand can cast the chosen id
  // straight back.
  item.mId = static_cast<uint32_t>(command);
  item.mText = text;
  item.mEnabled = enabled;
  return item;
}

MenuItem Separator() {
  MenuItem separator;
  separator.mSeparator = true;
  separator.mEnabled = false;
  return separator;
}

void CarryOutEditFieldCommand(uint32_t command) {
  ApplyEditFieldCommand(g_MenuFieldId, static_cast<EditFieldCommand>(command));
}

}  // namespace

void OpenEditFieldMenu(PlatformWindow* window, uint64_t fieldId, int64_t point) {
  EditFieldMenuState state;
  int originX = 0;
  int originY = 0;
  // If the field's state or the client origin cannot be read, no menu opens and the previous items
  // stay as they were.
  if (!GetEditFieldMenuState(fieldId, &state) || !GetClientOrigin(window, &originX, &originY)) return;
  g_EditFieldMenu.mItems = {
      CommandItem(EditFieldCommand::kUndo, "元に戻す(&U)", state.mCanUndo),
      Separator(),
      CommandItem(EditFieldCommand::kCut, "切り取り(&T)", state.mHasSelection),
      CommandItem(EditFieldCommand::kCopy, "コピー(&C)", state.mHasSelection),
      CommandItem(EditFieldCommand::kPaste, "貼り付け(&P)", state.mCanPaste),
      CommandItem(EditFieldCommand::kDelete, "削除(&D)", state.mHasSelection),
      Separator(),
      CommandItem(EditFieldCommand::kSelectAll, "すべて選択(&A)", state.mCanSelectAll),
  };
  // Stored before the popup opens, because the callback gets only the command and reads the field
  // from here.
  g_MenuFieldId = fieldId;
  OpenMenuPopup(&g_EditFieldMenu, originX + PointParamX(point), originY + PointParamY(point),
                CarryOutEditFieldCommand);
}
