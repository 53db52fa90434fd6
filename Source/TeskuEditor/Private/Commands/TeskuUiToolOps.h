// The search behind ui_locate and ui_list: the tagged controls of every open window, with the
// window that holds each, and how one is answered.
#pragma once

#include "Commands/TeskuCommand.h"
#include "CoreMinimal.h"
#include "UI/Kit/TeskuUiTags.h"

class SWindow;

/** A tagged control and the window in whose tree it was found. */
struct FTeskuLocatedControl : public FTeskuTaggedWidget
{
	FTeskuLocatedControl(const FTeskuTaggedWidget& Tagged, const TSharedRef<SWindow>& InWindow) : FTeskuTaggedWidget(Tagged), Window(InWindow) {}

	TSharedRef<SWindow> Window;
};

namespace TeskuUiTools
{
	/** The controls of every top-level window (never-shown ones too) and their child windows, in
	 *  the application's order; empty without an application. */
	TESKUEDITOR_API TArray<FTeskuLocatedControl> CollectTeskuControls(const FString& Prefix);
	/** Appends the controls of the window, then those of its child windows, depth first. */
	TESKUEDITOR_API void CollectWindowControls(const TSharedRef<SWindow>& Window, const FString& Prefix, TArray<FTeskuLocatedControl>& Out);
	/** Its window is shown and not minimised, and the control is on screen. */
	TESKUEDITOR_API bool IsControlVisible(const FTeskuLocatedControl& Control);
	/** {id, x, y, width, height, visible, enabled, window}, the numbers to a tenth. */
	TESKUEDITOR_API TSharedPtr<FJsonObject> LocatedControlToJson(const FTeskuLocatedControl& Control);
	/** floor(v * 10 + 0.5) * 0.1. */
	TESKUEDITOR_API double RoundToTenth(double Value);

	FTeskuCommandResult UiLocate(const TSharedPtr<FJsonObject>& Params);
	FTeskuCommandResult UiList(const TSharedPtr<FJsonObject>& Params);
}
