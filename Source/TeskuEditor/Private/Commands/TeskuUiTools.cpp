// ui_locate and ui_list: where the plug-in's tagged controls are in the open windows.
#include "Commands/TeskuUiToolOps.h"

#include "Commands/TeskuCommandBuilder.h"
#include "Commands/TeskuControlTools.h"
#include "Commands/TeskuParams.h"
#include "Commands/TeskuSchema.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Framework/Application/SlateApplication.h"
#include "HAL/PlatformApplicationMisc.h"
#include "Widgets/SWindow.h"

namespace Tesku::Private::UiTools
{
	const TCHAR* const Group = TEXT("unreal.editor");

	// Added to both commands' answers, so that a caller knows whether the coordinates are physical
	// pixels or scaled by the system.
	void AddPhysicalPixels(const TSharedPtr<FJsonObject>& Answer)
	{
		Answer->SetBoolField(TEXT("physical_pixels"), FPlatformApplicationMisc::IsHighDPIAwarenessEnabled());
	}
}

TArray<FTeskuLocatedControl> TeskuUiTools::CollectTeskuControls(const FString& Prefix)
{
	TArray<FTeskuLocatedControl> Found;
	// FSlateApplication::Get must not be called before Slate is initialised, as in a commandlet,
	// so the answer there is an empty list.
	if (!FSlateApplication::IsInitialized())
	{
		return Found;
	}
	for (const TSharedRef<SWindow>& Window : FSlateApplication::Get().GetTopLevelWindows())
	{
		CollectWindowControls(Window, Prefix, Found);
	}
	return Found;
}

// Appends to Out without clearing it, which lets the recursion and the loop over top-level windows
// share one array. Each entry also holds a shared reference to its own window, so the window
// object lives as long as the entry does.
void TeskuUiTools::CollectWindowControls(const TSharedRef<SWindow>& Window, const FString& Prefix, TArray<FTeskuLocatedControl>& Out)
{
	for (const FTeskuTaggedWidget& Tagged : TeskuUi::CollectTagged(Window, Prefix))
	{
		Out.Emplace(Tagged, Window);
	}
	for (const TSharedRef<SWindow>& Child : Window->GetChildWindows())
	{
		CollectWindowControls(Child, Prefix, Out);
	}
}

bool TeskuUiTools::IsControlVisible(const FTeskuLocatedControl& Control)
{
	return Control.Window->IsVisible() && !Control.Window->IsWindowMinimized() && Control.IsOnScreen();
}

// Halves go up, also below zero: 12.34 gives floor(123.9) * 0.1 = 12.3, and -0.25 gives
// floor(-2.0) * 0.1 = -0.2.
double TeskuUiTools::RoundToTenth(double Value)
{
	return FMath::FloorToDouble(Value * 10.0 + 0.5) * 0.1;
}

TSharedPtr<FJsonObject> TeskuUiTools::LocatedControlToJson(const FTeskuLocatedControl& Control)
{
	const FSlateRect Rect = FTeskuTaggedWidget::ScreenRect(*Control.Widget);
	TSharedPtr<FJsonObject> Json = MakeShared<FJsonObject>();
	Json->SetStringField(TEXT("id"), Control.Id);
	Json->SetNumberField(TEXT("x"), RoundToTenth(Rect.Left));
	Json->SetNumberField(TEXT("y"), RoundToTenth(Rect.Top));
	// Size is taken from the unrounded edges, so x + width can differ by a tenth from the rounded
	// right edge. Edges at 10.04 and 20.06 give x 10.0 and width 10.0, while the right edge alone
	// would round to 20.1.
	Json->SetNumberField(TEXT("width"), RoundToTenth((double)Rect.Right - Rect.Left));
	Json->SetNumberField(TEXT("height"), RoundToTenth((double)Rect.Bottom - Rect.Top));
	Json->SetBoolField(TEXT("visible"), IsControlVisible(Control));
	Json->SetBoolField(TEXT("enabled"), Control.bEnabled);
	Json->SetStringField(TEXT("window"), Control.Window->GetTitle().ToString());
	return Json;
}

FTeskuCommandResult TeskuUiTools::UiLocate(const TSharedPtr<FJsonObject>& Params)
{
	using namespace Tesku::Private::UiTools;
	const FString Id = FTeskuParams::Str(Params, TEXT("id"), FString());
	TArray<FTeskuLocatedControl> Controls = CollectTeskuControls(Id);
	// The collector matches by prefix, so a search for "Tab.Library" could also bring
	// "Tab.LibraryExtra". The comparison names its case rule because FString's own == ignores
	// case.
	Controls.RemoveAll([&Id](const FTeskuLocatedControl& Control) { return !Control.Id.Equals(Id, ESearchCase::CaseSensitive); });

	TSharedPtr<FJsonObject> Answer = MakeShared<FJsonObject>();
	if (Controls.IsEmpty())
	{
		Answer->SetStringField(TEXT("id"), Id);
	}
	else
	{
		// One id can be present in several windows. The first visible control wins; with none
		// visible, the first one found is reported with visible false, so the caller still learns
		// that it exists.
		const FTeskuLocatedControl* Chosen = Controls.FindByPredicate([](const FTeskuLocatedControl& Control) { return IsControlVisible(Control); });
		const FTeskuLocatedControl& Control = Chosen ? *Chosen : Controls[0];
		Answer = LocatedControlToJson(Control);
		Answer->SetNumberField(TEXT("dpi_scale"), Control.Window->GetDPIScaleFactor());
	}
	// Set after the branches because LocatedControlToJson replaces the Answer object, and fields
	// added earlier would be lost. A missing control is still a success, with id, found and
	// physical_pixels only.
	Answer->SetBoolField(TEXT("found"), !Controls.IsEmpty());
	AddPhysicalPixels(Answer);
	return MakeValue(Answer);
}

FTeskuCommandResult TeskuUiTools::UiList(const TSharedPtr<FJsonObject>& Params)
{
	using namespace Tesku::Private::UiTools;
	TArray<TSharedPtr<FJsonValue>> Widgets;
	// An omitted prefix becomes the empty string. Hidden controls are not filtered out here; the
	// visible field of each entry tells them apart.
	for (const FTeskuLocatedControl& Control : CollectTeskuControls(FTeskuParams::Str(Params, TEXT("prefix"), FString())))
	{
		Widgets.Add(MakeShared<FJsonValueObject>(LocatedControlToJson(Control)));
	}
	TSharedPtr<FJsonObject> Answer = MakeShared<FJsonObject>();
	Answer->SetArrayField(TEXT("widgets"), Widgets);
	AddPhysicalPixels(Answer);
	return MakeValue(Answer);
}

// Binds the two handlers to their command names. The schema of ui_locate lists id as required,
// while that of ui_list requires nothing, which is why UiList must cope without a prefix.
void RegisterUiTools()
{
	using namespace Tesku::Private::UiTools;
	FTeskuCommandBuilder(TEXT("ui_locate"))
		.Group(Group)
		.Desc(TEXT("Where a Tesku tab control is on screen, by its UI id (\"Create.GenerateImage\", \"Tab.Library\", \"Batches.Approve.<item_id>\"; the panels' UiActions and UiInputs keys). x, y, width and height are its rect at the last paint in screen pixels (physical when physical_pixels); visible is false when it, an ancestor or its window is hidden, collapsed or minimised, or a scroll box clips its middle; enabled covers its ancestors. found is false (not an error) when no open window holds it, e.g. the Tesku tab is closed or in the background."))
		.Params(FTeskuSchema::Object({MakeTuple(FString(TEXT("id")), FTeskuSchema::String(TEXT("UI id without the Tesku. prefix"), 1, 200))}, {TEXT("id")}))
		.Handler(&TeskuUiTools::UiLocate)
		.LocalOnly(true)
		.Register();
	FTeskuCommandBuilder(TEXT("ui_list"))
		.Group(Group)
		.Desc(TEXT("Every Tesku tab control in the open windows whose UI id starts with prefix (all when omitted), in tree order, each with ui_locate's id, x, y, width, height, visible, enabled and window. Collapsed sections and hidden rows are listed too, with visible false."))
		.Params(FTeskuSchema::Object({MakeTuple(FString(TEXT("prefix")), FTeskuSchema::String(TEXT("e.g. \"Create.\" or \"Batches.Approve.\""), -1, 200))}, {}))
		.Handler(&TeskuUiTools::UiList)
		.LocalOnly(true)
		.Register();
}
