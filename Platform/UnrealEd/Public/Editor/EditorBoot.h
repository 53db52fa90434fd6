// The boot modes of a run, as the engine tells them apart: GEditor, GIsEditor,
// IsRunningCommandlet and FApp::CanEverRender answer per mode. Programs boot once; tests boot
// the mode they need and shut down after, and each boot makes fresh engine objects.
#pragma once

#include "CoreMinimal.h"

class SWindow;

enum class EEditorBootMode : uint8
{
	/** Not booted: no engine. */
	None,
	/** The editor with its interface: everything can be shown and drawn. */
	Editor,
	/** The editor without a screen: GEditor, the editor world, selection and undo, and the
	 *  application with the editor's main window on an off-screen desktop (tabs dock and lay out
	 *  there); nothing is shown, dialogs are not put up, viewports draw off screen. */
	HeadlessEditor,
	/** A commandlet: no GEditor, nothing drawn. */
	Commandlet,
	/** A run without the editor (a game): GIsEditor off, a game world. */
	NoEditor,
};

namespace UE::Editor
{
	/** Boots the mode (shutting down a previous boot first). */
	UNREALED_API void Boot(EEditorBootMode Mode);
	/** Takes the engine down again; the flags go back to what they were before any boot. */
	UNREALED_API void Shutdown();
	UNREALED_API EEditorBootMode GetBootMode();
	/** True when the mode can show an interface (windows, dialogs, toasts on screen). */
	UNREALED_API bool CanShowInterface();
	/** The editor's main window (where tabs dock) in either editor; null otherwise. */
	UNREALED_API TSharedPtr<SWindow> GetMainWindow();
}
