/*
 * Keeps one SLevelViewport widget per level viewport client, plus one shared command list. The
 * widget list is brought up to date only on request: GetLevelViewports matches Viewports against
 * the editor's clients, and GetFirstActiveLevelViewport goes through it before choosing. Shutdown
 * drops the module's references to both.
 */
#include "LevelEditor.h"

#include "Framework/Commands/UICommandList.h"
#include "Editor.h"
#include "LevelEditorViewport.h"
#include "Modules/ModuleManager.h"
#include "SLevelViewport.h"

IMPLEMENT_MODULE(FLevelEditorModule, LevelEditor)

void FLevelEditorModule::StartupModule()
{
	GlobalLevelEditorActions = MakeShared<FUICommandList>();
}

void FLevelEditorModule::ShutdownModule()
{
	GlobalLevelEditorActions.Reset();
	Viewports.Reset();
}

TArray<TSharedRef<SLevelViewport>> FLevelEditorModule::GetLevelViewports()
{
	// One widget per open level viewport: closed ones go, new ones get theirs.
	TArray<TSharedRef<SLevelViewport>> Current;
	for (FLevelEditorViewportClient* Client : GEditor ? GEditor->GetLevelViewportClients() : TArray<FLevelEditorViewportClient*>())
	{
		// Matching by client keeps an open viewport's widget, and its state, across calls.
		// Existing points into Viewports, so that array must stay unchanged until the loop ends.
		const TSharedRef<SLevelViewport>* Existing = Viewports.FindByPredicate([Client](const TSharedRef<SLevelViewport>& Viewport)
		{
			return Viewport->HasViewportClient(Client);
		});
		Current.Add(Existing ? *Existing : SNew(SLevelViewport).ViewportClient(Client));
	}
	Viewports = Current;
	return Viewports;
}

TSharedPtr<SLevelViewport> FLevelEditorModule::GetFirstActiveLevelViewport()
{
	const TArray<TSharedRef<SLevelViewport>> All = GetLevelViewports();
	for (const TSharedRef<SLevelViewport>& Viewport : All)
	{
		if (Viewport->HasViewportClient(GCurrentLevelEditingViewportClient)) { return Viewport; }
	}
	// Without a widget for the current client, the first one stands in; null means no viewport is
	// open.
	return All.IsEmpty() ? nullptr : TSharedPtr<SLevelViewport>(All[0]);
}

TSharedRef<FUICommandList> FLevelEditorModule::GetGlobalLevelEditorActions() const
{
	if (!GlobalLevelEditorActions.IsValid())
	{
		// Covers calls before StartupModule or after ShutdownModule, since ToSharedRef needs a
		// valid pointer.
		const_cast<FLevelEditorModule*>(this)->GlobalLevelEditorActions = MakeShared<FUICommandList>();
	}
	return GlobalLevelEditorActions.ToSharedRef();
}
