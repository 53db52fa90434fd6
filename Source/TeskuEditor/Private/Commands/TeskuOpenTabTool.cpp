// open_tesku_tab: opens or focuses the main tab (or the sim information tab), applies the panel
// changes asked for, and places the tab's window when it floats.
#include "Commands/TeskuOpenTabTool.h"

#include "Commands/TeskuCommandHelpers.h"
#include "Commands/TeskuParams.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Framework/Application/SlateApplication.h"
#include "Framework/Docking/TabManager.h"
#include "TeskuEditorModule.h"
#include "UI/Kit/TeskuLibraryWidgets.h"
#include "UI/Main/STeskuPanel.h"
#include "Widgets/Docking/SDockTab.h"
#include "Widgets/SWindow.h"

namespace Tesku::Private::OpenTabTool
{
	/** The panel changes, in the order a later one may override an earlier one's page. */
	void ApplyPanelChanges(STeskuPanel& Panel, const TSharedPtr<FJsonObject>& Params)
	{
		// The tab is opened first because the library requests further down may move the panel to
		// another page, and they should win.
		if (FTeskuParams::Has(Params, TEXT("tab")))
		{
			Panel.OpenTab(FTeskuParams::Str(Params, TEXT("tab"), FString()));
		}
		if (FTeskuParams::Has(Params, TEXT("mode")))
		{
			// Text other than "autopbr" selects 0, while leaving the field out keeps the current
			// mode.
			Panel.RetextureMode = FTeskuParams::Str(Params, TEXT("mode"), FString()).Equals(TEXT("autopbr"), ESearchCase::IgnoreCase) ? 1 : 0;
		}
		// Kept in a variable because the library view below must know about it. Without that,
		// "library_view": "project" would call ShowInProject again with an empty string and
		// replace the one asked for here.
		const bool bShowInProject = FTeskuParams::Has(Params, TEXT("show_in_project"));
		if (bShowInProject)
		{
			Panel.ShowInProject(FTeskuParams::Str(Params, TEXT("show_in_project"), FString()));
		}
		if (FTeskuParams::Has(Params, TEXT("connection")))
		{
			Panel.bShowConnection = FTeskuParams::Bool(Params, TEXT("connection"), false);
		}
		const FString View = FTeskuParams::Str(Params, TEXT("library_view"), FString());
		if (View.Equals(TEXT("tesku"), ESearchCase::IgnoreCase))
		{
			Panel.ShowRemoteLibrary();
		}
		else if (View.Equals(TEXT("project"), ESearchCase::IgnoreCase) && !bShowInProject)
		{
			Panel.ShowInProject(FString());
		}
		double TileScale = 0.0;
		// Applied only when the field holds a number; otherwise the current scale stays.
		if (Params.IsValid() && Params->TryGetNumberField(TEXT("tile_scale"), TileScale))
		{
			TeskuLibraryWidgets::SetTileScale((float)TileScale, true);
		}
	}

	// Falls back to Default when the request is null, the field is missing or its value is not a
	// number.
	double NumberOr(const TSharedPtr<FJsonObject>& Params, const TCHAR* Key, double Default)
	{
		double Value = Default;
		return Params.IsValid() && Params->TryGetNumberField(Key, Value) ? Value : Default;
	}
}

// The tab comes first, then the panel changes, then the window. A refused placement is reported
// after the panel changes have been made, and they are not rolled back.
FTeskuCommandResult TeskuOpenTabTool::OpenTeskuTab(const TSharedPtr<FJsonObject>& Params)
{
	using namespace Tesku::Private::OpenTabTool;
	const bool bSimInfo = FTeskuParams::Bool(Params, TEXT("sim_info"), false);
	const TSharedPtr<SDockTab> Tab = FGlobalTabmanager::Get()->TryInvokeTab(bSimInfo ? FTeskuEditorModule::SimInfoTabId : FTeskuEditorModule::TabId);
	if (!Tab.IsValid())
	{
		return MakeError(TeskuCommands::MakeError(TEXT("The Tesku tab could not be opened (headless session?)."), TEXT("no_ui")));
	}
	TSharedPtr<FJsonObject> Result = MakeShared<FJsonObject>();
	Result->SetBoolField(TEXT("opened"), true);
	// The panel may not exist, in which case the changes are skipped and the answer has no "tab"
	// field.
	if (const TSharedPtr<STeskuPanel> Panel = STeskuPanel::Get())
	{
		ApplyPanelChanges(*Panel, Params);
		Result->SetStringField(TEXT("tab"), Panel->GetActiveTabName());
	}

	const TSharedPtr<SWindow> Window = Tab->GetParentWindow();
	// A tab docked in the main window has the root window as its parent, and reshaping that would
	// move the whole editor.
	const bool bFloating = Window.IsValid() && Window != FGlobalTabmanager::Get()->GetRootWindow();
	// Placement needs both width and height; x and y alone do nothing.
	if (Params.IsValid() && Params->HasField(TEXT("width")) && Params->HasField(TEXT("height")))
	{
		if (!bFloating)
		{
			return MakeError(TeskuCommands::MakeError(TEXT("The Tesku tab is docked in the main window; float it to place it."), TEXT("docked")));
		}
		// Missing coordinates keep the window where it is: width 800 and height 600 without x and
		// y resize it from its present corner.
		const FVector2D Position(NumberOr(Params, TEXT("x"), Window->GetPositionInScreen().X), NumberOr(Params, TEXT("y"), Window->GetPositionInScreen().Y));
		const FVector2D Size(NumberOr(Params, TEXT("width"), Window->GetSizeInScreen().X), NumberOr(Params, TEXT("height"), Window->GetSizeInScreen().Y));
		Window->ReshapeWindow(Position, Size);
	}
	// The windows are laid out at the editor's frame rate; one frame now puts the page asked for in
	// its place, so this answer and the next call (ui_list, a screenshot) see what the tab shows.
	if (FSlateApplication::IsInitialized()) { FSlateApplication::Get().Tick(ESlateTickType::Widgets); }
	// Position and size are read after the reshape and the tick, so the answer gives what the
	// window reports and not the numbers requested.
	if (Window.IsValid())
	{
		const FVector2D Position = Window->GetPositionInScreen();
		const FVector2D Size = Window->GetSizeInScreen();
		Result->SetBoolField(TEXT("floating"), bFloating);
		Result->SetArrayField(TEXT("window"), {MakeShared<FJsonValueNumber>(Position.X), MakeShared<FJsonValueNumber>(Position.Y),
			MakeShared<FJsonValueNumber>(Size.X), MakeShared<FJsonValueNumber>(Size.Y)});
	}
	return MakeValue(Result);
}
