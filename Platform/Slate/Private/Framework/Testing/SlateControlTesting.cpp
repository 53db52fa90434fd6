/*
 * Lets tests work menus, combo buttons and sliders by label or widget. Menu entries are found by
 * the tag FMenuBuilder::MakeWidget gives them and then clicked or hovered through FSlateTesting,
 * so its checks for visible, enabled and laid-out widgets apply. Sliders are driven directly and
 * make that check here.
 */
#include "Framework/Testing/SlateControlTesting.h"

#include "Framework/Application/SlateApplication.h"
#include "Framework/Testing/SlateTesting.h"
#include "Widgets/Input/SComboButton.h"
#include "Widgets/Input/SSlider.h"

namespace Tesku::Private::SlateControlTesting
{
	FName EntryTag(const FString& Label)
	{
		return FName(*(TEXT("MenuEntry.") + Label));
	}
}

bool FSlateControlTesting::RefuseForTesting(const TCHAR* Why)
{
	return FSlateTesting::Refuse(Why);
}

TSharedPtr<SWidget> FSlateControlTesting::FindMenuEntry(const TSharedPtr<SWidget>& Menu, const FString& Label)
{
	const FName Tag = Tesku::Private::SlateControlTesting::EntryTag(Label);
	// With a menu given, only its tree is searched; a null menu means whichever menus are open.
	if (Menu.IsValid())
	{
		return FSlateTesting::FindByTag(Menu.ToSharedRef(), Tag);
	}
	if (!FSlateApplication::IsInitialized())
	{
		return nullptr;
	}
	const TArray<TSharedRef<IMenu>> Open = FSlateApplication::Get().GetOpenMenus();
	// The newest menu is searched first, so an open submenu wins over its parent when both have
	// the label.
	for (int32 Index = Open.Num() - 1; Index >= 0; --Index)
	{
		if (const TSharedPtr<SWindow> Window = Open[Index]->GetOwnedWindow())
		{
			if (TSharedPtr<SWidget> Found = FSlateTesting::FindByTag(Window.ToSharedRef(), Tag))
			{
				return Found;
			}
		}
	}
	return nullptr;
}

bool FSlateControlTesting::InvokeMenuEntry(const TSharedPtr<SWidget>& Menu, const FString& Label)
{
	const TSharedPtr<SWidget> Entry = FindMenuEntry(Menu, Label);
	if (!Entry.IsValid())
	{
		return RefuseForTesting(TEXT("no menu entry has that label"));
	}
	// A menu widget that is not in a window yet is laid out where it stands.
	if (!Entry->HasBeenArranged() && Menu.IsValid() && FSlateApplication::IsInitialized())
	{
		// Showing the menu gives the entry a geometry, without which Click would refuse it as
		// never laid out.
		FSlateApplication::Get().PushMenu(Menu.ToSharedRef(), Menu.ToSharedRef(), FVector2D(0.0, 0.0));
	}
	return FSlateTesting::Click(Entry.ToSharedRef());
}

TSharedPtr<SWidget> FSlateControlTesting::HoverSubMenu(const TSharedPtr<SWidget>& Menu, const FString& Label)
{
	const TSharedPtr<SWidget> Entry = FindMenuEntry(Menu, Label);
	if (!Entry.IsValid() || !FSlateApplication::IsInitialized() || !FSlateTesting::Hover(Entry.ToSharedRef()))
	{
		return nullptr;
	}
	// A submenu that opens on hover is pushed during the Hover call, so it is already the last
	// open menu here.
	const TArray<TSharedRef<IMenu>> Open = FSlateApplication::Get().GetOpenMenus();
	return Open.Num() > 0 ? Open.Last()->GetContent() : nullptr;
}

TSharedPtr<SWidget> FSlateControlTesting::OpenComboButton(const TSharedRef<SComboButton>& Combo)
{
	if (!Combo->IsOpen() && !FSlateTesting::Click(Combo->GetButton()))
	{
		return nullptr;
	}
	// Rows of the menu's lists are made on the next frame.
	FSlateTesting::PumpFrames(1);
	return Combo->GetMenuContent();
}

bool FSlateControlTesting::ClickRow(const TSharedRef<SWidget>& Row)
{
	return FSlateTesting::Click(Row);
}

bool FSlateControlTesting::SetSliderValue(const TSharedRef<SSlider>& Slider, float Value, bool bEndCapture, bool bByController)
{
	const FString Why = FSlateTesting::WhyNotOperable(Slider);
	if (!Why.IsEmpty() || Slider->IsLocked())
	{
		return RefuseForTesting(Why.IsEmpty() ? TEXT("the slider is locked") : *Why);
	}
	// The value is committed inside a capture, as in a real drag. Passing false for bEndCapture
	// leaves the drag open, so that a test can send further values.
	Slider->BeginCapture(bByController);
	Slider->CommitValue(Value);
	if (bEndCapture)
	{
		Slider->EndCapture();
	}
	return true;
}
