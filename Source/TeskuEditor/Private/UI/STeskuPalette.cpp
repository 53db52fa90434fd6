/*
 * Keeps at most one palette window, placed at the mouse. Open either moves the window that is
 * still there or creates one and remembers it in GWindow, which GetWindow reads.
 */
#include "UI/STeskuPalette.h"

#include "Framework/Application/SlateApplication.h"
#include "Widgets/SWindow.h"
#include "Widgets/Text/STextBlock.h"

const FTeskuUiActions& STeskuPalette::UiActions()
{
	static const FTeskuUiActions Actions = TeskuUi::MakeActions({{TEXT("Palette.Row"), TEXT("place_asset")}});
	return Actions;
}

namespace Tesku::Private::Palette
{
	// Weak, so this global does not keep a closed window alive; once the window is destroyed,
	// Pin() gives null and the next Open makes a new one.
	TWeakPtr<SWindow> GWindow;
}

void STeskuPalette::Open()
{
	using namespace Tesku::Private::Palette;
	if (!FSlateApplication::IsInitialized()) { return; }
	FSlateApplication& Application = FSlateApplication::Get();
	// Read once, in screen coordinates, and used for both the moved and the new window.
	const FVector2D At = Application.GetCursorPos();
	if (const TSharedPtr<SWindow> Open = GWindow.Pin())
	{
		Open->MoveWindowTo(At);
		return;
	}
	const TSharedRef<SWindow> Window = SNew(SWindow)
		.Title(FText::FromString(TEXT("Search Tesku and place")))
		.ClientSize(FVector2D(520.0, 360.0))
		.ScreenPosition(At)
		.SupportsMaximize(false)
		.SupportsMinimize(false)
		[SNew(STextBlock).Text(FText::FromString(TEXT("Type to search the imported assets.")))];
	Application.AddWindow(Window);
	GWindow = Window;
}

TSharedPtr<SWindow> STeskuPalette::GetWindow()
{
	return Tesku::Private::Palette::GWindow.Pin();
}
