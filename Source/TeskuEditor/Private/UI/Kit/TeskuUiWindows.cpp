/*
 * Puts a plug-in window on screen through Slate, parented to the editor's root window if there is
 * one.
 */
#include "UI/Kit/TeskuUiWindows.h"

#include "Framework/Application/SlateApplication.h"
#include "Framework/Docking/TabManager.h"
#include "Widgets/SWindow.h"

void TeskuUi::AddEditorWindow(const TSharedRef<SWindow>& Window)
{
	const TSharedPtr<SWindow> Root = FGlobalTabmanager::Get()->GetRootWindow();
	// A native child stays above its parent.
	if (Root.IsValid()) { FSlateApplication::Get().AddWindowAsNativeChild(Window, Root.ToSharedRef()); }
	else { FSlateApplication::Get().AddWindow(Window); }
}
