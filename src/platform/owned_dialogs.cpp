/*
 * Counts the program's open dialogs in one atomic counter that any thread may change.
 */
#include "platform/owned_dialogs.h"

#include <atomic>

namespace {

std::atomic<int> g_ownedDialogs{0};

}  // namespace

void BeginOwnedDialog() { g_ownedDialogs.fetch_add(1); }

void EndOwnedDialog() { g_ownedDialogs.fetch_sub(1); }

// Nested dialogs keep this true until every Begin has had its End.
bool IsOwnedDialogUp() { return g_ownedDialogs.load() > 0; }
