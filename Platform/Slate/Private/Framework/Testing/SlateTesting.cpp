/*
 * Finds widgets in a tree and sends them mouse, wheel, keyboard and drag input by calling their
 * handlers directly. Input methods first ask WhyNotOperable, and a refusal stores its reason for
 * GetLastRefusal and returns false. Events then go from the widget up through its parents until
 * one handles them, and replies are mostly passed to the application so that capture, focus and
 * drags take effect. The last refusal and the hovered widget are static, so they carry over from
 * one call to the next.
 */
#include "Framework/Testing/SlateTesting.h"

#include "Framework/Application/SlateApplication.h"
#include "HAL/PlatformApplicationMisc.h"
#include "Types/TagMetaData.h"
#include "Widgets/Text/STextBlock.h"

namespace Tesku::Private::SlateTesting
{
	FString& LastRefusal()
	{
		// A success does not clear this text, so it is worth reading only after a call has
		// refused.
		static FString Text;
		return Text;
	}

	TWeakPtr<SWidget>& Hovered()
	{
		// Held weakly between calls: once the widget is destroyed, the next Hover starts as if
		// nothing had been under the pointer.
		static TWeakPtr<SWidget> Widget;
		return Widget;
	}

	bool Refuse(const FString& Why)
	{
		// Returning false lets a caller store the reason and fail in one statement.
		LastRefusal() = Why;
		return false;
	}

	void Apply(const FReply& Reply, const TSharedRef<SWidget>& Widget, const FPointerEvent* Event = nullptr)
	{
		// Without an application the handler has still run, but what its reply asks for, such as
		// capture, is dropped.
		if (FSlateApplication::IsInitialized())
		{
			FSlateApplication::Get().ProcessReply(Reply, Widget, Event);
		}
	}

	TSharedPtr<SWidget> FindFocusable(const TSharedRef<SWidget>& Root)
	{
		// The widget itself is preferred, then the first match depth first, so focusing a compound
		// widget reaches the field inside it.
		if (Root->SupportsKeyboardFocus())
		{
			return Root;
		}
		FChildren* Children = Root->GetChildren();
		for (int32 Index = 0; Index < Children->Num(); ++Index)
		{
			if (TSharedPtr<SWidget> Found = FindFocusable(Children->GetChildAt(Index)))
			{
				return Found;
			}
		}
		return nullptr;
	}
}

void FSlateTesting::ForEachWidget(const TSharedRef<SWidget>& Root, TFunctionRef<void(const TSharedRef<SWidget>&)> Visit)
{
	// Parents are visited before their children and children in order, which is what "first" means
	// in the searches below. The walk cannot be stopped early, so visitors that want one result
	// ignore later widgets.
	Visit(Root);
	FChildren* Children = Root->GetChildren();
	for (int32 Index = 0; Index < Children->Num(); ++Index)
	{
		ForEachWidget(Children->GetChildAt(Index), Visit);
	}
}

TSharedPtr<SWidget> FSlateTesting::FindByTag(const TSharedRef<SWidget>& Root, FName Tag)
{
	TSharedPtr<SWidget> Found;
	// Names are compared as strings because FName equality ignores case, and here "Save" and
	// "save" must stay different.
	const FString Wanted = Tag.ToString();
	ForEachWidget(Root, [&](const TSharedRef<SWidget>& Widget)
	{
		if (Found.IsValid())
		{
			return;
		}
		if (!Widget->GetTag().IsNone() && Widget->GetTag().ToString().Equals(Wanted, ESearchCase::CaseSensitive))
		{
			Found = Widget;
			return;
		}
		// A widget also counts when the tag was attached as metadata instead of being set on the
		// widget.
		for (const TSharedRef<FTagMetaData>& Entry : Widget->GetAllMetaData<FTagMetaData>())
		{
			if (Entry->Tag.ToString().Equals(Wanted, ESearchCase::CaseSensitive))
			{
				Found = Widget;
				return;
			}
		}
	});
	return Found;
}

TArray<TSharedRef<SWidget>> FSlateTesting::FindAllByType(const TSharedRef<SWidget>& Root, const FString& TypePrefix)
{
	TArray<TSharedRef<SWidget>> Found;
	ForEachWidget(Root, [&](const TSharedRef<SWidget>& Widget)
	{
		// Matching by prefix lets "SListView" find a templated list whatever its item type, but it
		// also finds any longer type name that begins the same way.
		if (Widget->GetTypeAsString().StartsWith(TypePrefix, ESearchCase::CaseSensitive))
		{
			Found.Add(Widget);
		}
	});
	return Found;
}

TSharedPtr<SWidget> FSlateTesting::FindFirstByType(const TSharedRef<SWidget>& Root, const FString& TypePrefix)
{
	const TArray<TSharedRef<SWidget>> Found = FindAllByType(Root, TypePrefix);
	return Found.Num() > 0 ? TSharedPtr<SWidget>(Found[0]) : nullptr;
}

TSharedPtr<SWidget> FSlateTesting::FindText(const TSharedRef<SWidget>& Root, const FString& Text)
{
	TSharedPtr<SWidget> Found;
	// The type name is compared before the cast, since the cast itself checks nothing. A text
	// block under another type name is therefore not found.
	ForEachWidget(Root, [&](const TSharedRef<SWidget>& Widget)
	{
		if (!Found.IsValid() && Widget->GetTypeAsString() == TEXT("STextBlock")
			&& StaticCastSharedRef<STextBlock>(Widget)->GetText().ToString().Equals(Text, ESearchCase::CaseSensitive))
		{
			Found = Widget;
		}
	});
	return Found;
}

// An empty result means that the widget can be used; otherwise it says what stands in the way.
// Parents are checked before layout, so a collapsed panel is named as the cause rather than the
// missing geometry of what it holds.
FString FSlateTesting::WhyNotOperable(const TSharedRef<SWidget>& Widget)
{
	for (TSharedPtr<SWidget> Each = Widget; Each.IsValid(); Each = Each->GetParentWidget())
	{
		if (!Each->GetVisibility().IsVisible())
		{
			return FString::Printf(TEXT("%s is %s"), *Each->GetTypeAsString(), *Each->GetVisibility().ToString());
		}
		if (!Each->IsEnabled())
		{
			return FString::Printf(TEXT("%s is disabled"), *Each->GetTypeAsString());
		}
	}
	// A zero width or height gives an area of 0, which counts as not laid out: there would be
	// nothing to point at.
	if (!Widget->HasBeenArranged() || Widget->GetCachedGeometry().GetLocalSize().X * Widget->GetCachedGeometry().GetLocalSize().Y <= 0.0)
	{
		return FString::Printf(TEXT("%s was never laid out"), *Widget->GetTypeAsString());
	}
	if (Widget->GetCachedClipRect().IsSet())
	{
		const FSlateRect Clip = Widget->GetCachedClipRect().GetValue();
		// The centre is tested because MakeMouseEvent aims there. A widget from 90 to 130 under a
		// clip ending at 100 is refused, as its centre is 110, although its top 10 units show.
		if (!Clip.ContainsPoint(Widget->GetCachedGeometry().GetLayoutBoundingRect().GetCenter()))
		{
			return FString::Printf(TEXT("%s is scrolled out of view"), *Widget->GetTypeAsString());
		}
	}
	return FString();
}

FPointerEvent FSlateTesting::MakeMouseEvent(const TSharedRef<SWidget>& Widget, FKey Button, float WheelDelta, const FModifierKeysState& Modifiers)
{
	const FVector2D Centre = Widget->GetCachedGeometry().GetLayoutBoundingRect().GetCenter();
	TSet<FKey> Pressed;
	// Hovering and dropping pass an invalid key, which leaves the set of pressed buttons empty.
	if (Button.IsValid())
	{
		Pressed.Add(Button);
	}
	return FPointerEvent(Centre, Centre, Pressed, Button, WheelDelta, Modifiers);
}

bool FSlateTesting::MouseDown(const TSharedRef<SWidget>& Widget, FKey Button)
{
	using namespace Tesku::Private::SlateTesting;
	const FString Why = WhyNotOperable(Widget);
	if (!Why.IsEmpty())
	{
		return Refuse(Why);
	}
	// The pointer arrives before it presses, so anything a widget does on entry has happened by
	// then. The result is not needed, as the same check has just passed.
	Hover(Widget);
	const FPointerEvent Event = MakeMouseEvent(Widget, Button);
	// Like the application: the deepest widget under the pointer first, then up its parents.
	for (TSharedPtr<SWidget> Each = Widget; Each.IsValid(); Each = Each->GetParentWidget())
	{
		const FReply Reply = Each->OnMouseButtonDown(Each->GetCachedGeometry(), Event);
		if (Reply.IsEventHandled())
		{
			Apply(Reply, Each.ToSharedRef(), &Event);
			return true;
		}
	}
	// An unhandled press still counts as done; false is kept for a widget that could not be
	// pressed.
	return true;
}

// Makes no check of its own, because the press may have hidden or moved the widget and the release
// must still be delivered.
bool FSlateTesting::MouseUp(const TSharedRef<SWidget>& Widget, FKey Button)
{
	using namespace Tesku::Private::SlateTesting;
	FPointerEvent Event = MakeMouseEvent(Widget, Button);
	// The event names the button that changed, but the set of held buttons is empty because it is
	// now up.
	Event = FPointerEvent(Event.GetScreenSpacePosition(), Event.GetScreenSpacePosition(), TSet<FKey>(), Button, 0.0f, FModifierKeysState());
	// A widget that captured the pointer gets the release; otherwise the one under the pointer.
	TSharedPtr<SWidget> Captor = FSlateApplication::IsInitialized() ? FSlateApplication::Get().GetMouseCaptor() : nullptr;
	if (Captor.IsValid())
	{
		const FReply Reply = Captor->OnMouseButtonUp(Captor->GetCachedGeometry(), Event);
		Apply(Reply, Captor.ToSharedRef(), &Event);
		// Asked again after the reply was applied, since the reply may itself have released the
		// capture or passed it on. Capture is let go here if the same widget still holds it.
		if (FSlateApplication::IsInitialized() && FSlateApplication::Get().GetMouseCaptor() == Captor && Reply.IsEventHandled())
		{
			FSlateApplication::Get().ReleaseAllPointerCapture();
		}
		return true;
	}
	for (TSharedPtr<SWidget> Each = Widget; Each.IsValid(); Each = Each->GetParentWidget())
	{
		const FReply Reply = Each->OnMouseButtonUp(Each->GetCachedGeometry(), Event);
		if (Reply.IsEventHandled())
		{
			Apply(Reply, Each.ToSharedRef(), &Event);
			return true;
		}
	}
	return true;
}

bool FSlateTesting::Click(const TSharedRef<SWidget>& Widget)
{
	// A refused press sends no release, and its reason stays in GetLastRefusal.
	if (!MouseDown(Widget))
	{
		return false;
	}
	// Without an application nobody holds the capture: release on the widget itself.
	if (!FSlateApplication::IsInitialized())
	{
		const FPointerEvent Event = MakeMouseEvent(Widget);
		const FPointerEvent Up(Event.GetScreenSpacePosition(), Event.GetScreenSpacePosition(), TSet<FKey>(), EKeys::LeftMouseButton, 0.0f, FModifierKeysState());
		for (TSharedPtr<SWidget> Each = Widget; Each.IsValid(); Each = Each->GetParentWidget())
		{
			if (Each->OnMouseButtonUp(Each->GetCachedGeometry(), Up).IsEventHandled())
			{
				break;
			}
		}
		return true;
	}
	return MouseUp(Widget);
}

// Sends press, release, double click and release, the order a widget sees from a real mouse. The
// first click therefore takes its normal effect before the double click arrives.
bool FSlateTesting::DoubleClick(const TSharedRef<SWidget>& Widget)
{
	using namespace Tesku::Private::SlateTesting;
	if (!Click(Widget))
	{
		return false;
	}
	const FPointerEvent Event = MakeMouseEvent(Widget);
	for (TSharedPtr<SWidget> Each = Widget; Each.IsValid(); Each = Each->GetParentWidget())
	{
		const FReply Reply = Each->OnMouseButtonDoubleClick(Each->GetCachedGeometry(), Event);
		if (Reply.IsEventHandled())
		{
			Apply(Reply, Each.ToSharedRef(), &Event);
			break;
		}
	}
	// Ends whatever the double-click handler began, such as a capture.
	return MouseUp(Widget);
}

bool FSlateTesting::Hover(const TSharedRef<SWidget>& Widget)
{
	using namespace Tesku::Private::SlateTesting;
	const FString Why = WhyNotOperable(Widget);
	if (!Why.IsEmpty())
	{
		return Refuse(Why);
	}
	const TSharedPtr<SWidget> Previous = Hovered().Pin();
	// Staying on the same widget sends no second enter event, so an entry that opens a submenu on
	// hover does not fire again.
	if (Previous == Widget)
	{
		return true;
	}
	const FPointerEvent Event = MakeMouseEvent(Widget, FKey());
	// Leave what is no longer under the pointer, enter the new widget and its parents.
	TArray<TSharedRef<SWidget>> NewChain;
	// The chain runs from the widget up to the root. Moving between two buttons in one row, the
	// first button leaves and the second enters, while the row is in both chains and hears
	// nothing.
	for (TSharedPtr<SWidget> Each = Widget; Each.IsValid(); Each = Each->GetParentWidget())
	{
		NewChain.Add(Each.ToSharedRef());
	}
	for (TSharedPtr<SWidget> Each = Previous; Each.IsValid(); Each = Each->GetParentWidget())
	{
		if (!NewChain.Contains(Each.ToSharedRef()))
		{
			Each->OnMouseLeave(Event);
		}
	}
	// Walked backwards so that parents are entered before their children. The hovered test skips
	// the parents that the pointer never left.
	for (int32 Index = NewChain.Num() - 1; Index >= 0; --Index)
	{
		if (!NewChain[Index]->IsHovered())
		{
			NewChain[Index]->OnMouseEnter(NewChain[Index]->GetCachedGeometry(), Event);
		}
	}
	Hovered() = Widget;
	if (FSlateApplication::IsInitialized())
	{
		FSlateApplication::Get().SetCursorPos(Event.GetScreenSpacePosition());
	}
	return true;
}

bool FSlateTesting::Scroll(const TSharedRef<SWidget>& Widget, float WheelDelta, const FModifierKeysState& Modifiers)
{
	using namespace Tesku::Private::SlateTesting;
	const FString Why = WhyNotOperable(Widget);
	if (!Why.IsEmpty())
	{
		return Refuse(Why);
	}
	const FPointerEvent Event = MakeMouseEvent(Widget, EKeys::MouseScrollUp, WheelDelta, Modifiers);
	for (TSharedPtr<SWidget> Each = Widget; Each.IsValid(); Each = Each->GetParentWidget())
	{
		if (Each->OnMouseWheel(Each->GetCachedGeometry(), Event).IsEventHandled())
		{
			return true;
		}
	}
	// Unlike a press, a wheel turn that nobody handles is a refusal, so a test learns that nothing
	// scrolled.
	return Refuse(TEXT("nothing under the pointer scrolls"));
}

bool FSlateTesting::Focus(const TSharedRef<SWidget>& Widget)
{
	using namespace Tesku::Private::SlateTesting;
	const FString Why = WhyNotOperable(Widget);
	if (!Why.IsEmpty())
	{
		return Refuse(Why);
	}
	// The widget must be operable, but focus may land on something inside it.
	const TSharedPtr<SWidget> Focusable = FindFocusable(Widget);
	if (!Focusable.IsValid())
	{
		return Refuse(FString::Printf(TEXT("%s holds nothing that takes keyboard focus"), *Widget->GetTypeAsString()));
	}
	if (FSlateApplication::IsInitialized())
	{
		FSlateApplication::Get().SetKeyboardFocus(Focusable, EFocusCause::Mouse);
	}
	return true;
}

bool FSlateTesting::TypeText(const TSharedRef<SWidget>& Widget, const FString& Text)
{
	if (!Focus(Widget))
	{
		return false;
	}
	// Repeats the search that Focus has just made, to send the characters to the widget it chose.
	const TSharedRef<SWidget> Target = Tesku::Private::SlateTesting::FindFocusable(Widget).ToSharedRef();
	for (int32 Index = 0; Index < Text.Len(); ++Index)
	{
		// Characters go one by one to the target and do not bubble to its parents. No key-down
		// events are sent, so shortcuts need PressKey.
		const FReply Reply = Target->OnKeyChar(Target->GetCachedGeometry(), FCharacterEvent(Text[Index], FModifierKeysState()));
		Tesku::Private::SlateTesting::Apply(Reply, Target);
	}
	return true;
}

bool FSlateTesting::Paste(const TSharedRef<SWidget>& Widget, const FString& Text)
{
	// The clipboard must hold the text before the key arrives. Its earlier content is overwritten
	// and not put back.
	FPlatformApplicationMisc::ClipboardCopy(*Text);
	return PressKey(Widget, EKeys::V, FModifierKeysState(false, true, false));
}

bool FSlateTesting::PressKey(const TSharedRef<SWidget>& Widget, FKey Key, const FModifierKeysState& Modifiers)
{
	if (!Focus(Widget))
	{
		return false;
	}
	// The focused widget first, then up its parents, as key events bubble.
	const TSharedPtr<SWidget> Target = Tesku::Private::SlateTesting::FindFocusable(Widget);
	// The same event serves for down and up. Each bubbles separately from the target, so different
	// widgets may handle the two, and no character event is sent.
	const FKeyEvent Event(Key, Modifiers);
	for (TSharedPtr<SWidget> Each = Target; Each.IsValid(); Each = Each->GetParentWidget())
	{
		const FReply Reply = Each->OnKeyDown(Each->GetCachedGeometry(), Event);
		if (Reply.IsEventHandled())
		{
			Tesku::Private::SlateTesting::Apply(Reply, Each.ToSharedRef());
			break;
		}
	}
	for (TSharedPtr<SWidget> Each = Target; Each.IsValid(); Each = Each->GetParentWidget())
	{
		if (Each->OnKeyUp(Each->GetCachedGeometry(), Event).IsEventHandled())
		{
			break;
		}
	}
	return true;
}

bool FSlateTesting::BeginDrag(const TSharedRef<SWidget>& Widget)
{
	using namespace Tesku::Private::SlateTesting;
	if (!FSlateApplication::IsInitialized())
	{
		return Refuse(TEXT("no application to carry a drag"));
	}
	// The press comes first because its handler is where a widget asks for drag detection, which
	// is read just below.
	if (!MouseDown(Widget))
	{
		return false;
	}
	FSlateApplication& Application = FSlateApplication::Get();
	const FPointerEvent Event = MakeMouseEvent(Widget);
	// The widget that asked to detect a drag is told once the pointer moves; without a request
	// the widget under the pointer and its parents are asked in turn.
	TSharedPtr<SWidget> Detector = Application.GetDragDetectionWidget();
	for (TSharedPtr<SWidget> Each = Detector.IsValid() ? Detector : TSharedPtr<SWidget>(Widget); Each.IsValid() && !Application.IsDragDropping();
		 Each = Each->GetParentWidget())
	{
		const FReply Reply = Each->OnDragDetected(Each->GetCachedGeometry(), Event);
		if (Reply.IsEventHandled())
		{
			Apply(Reply, Each.ToSharedRef(), &Event);
			break;
		}
	}
	// Success is judged by whether the application now carries a drag, since a handled reply need
	// not have begun one. On failure the capture taken by the press is released, so it does not
	// swallow later input.
	if (!Application.IsDragDropping())
	{
		Application.ReleaseAllPointerCapture();
		return Refuse(FString::Printf(TEXT("%s began no drag"), *Widget->GetTypeAsString()));
	}
	return true;
}

bool FSlateTesting::DropOn(const TSharedRef<SWidget>& Target)
{
	using namespace Tesku::Private::SlateTesting;
	if (!FSlateApplication::IsInitialized() || !FSlateApplication::Get().IsDragDropping())
	{
		return Refuse(TEXT("no drag in progress"));
	}
	FSlateApplication& Application = FSlateApplication::Get();
	const FString Why = WhyNotOperable(Target);
	if (!Why.IsEmpty())
	{
		// The drag ends even when the target cannot be used, so it does not run on into the next
		// step of a test.
		DropNowhere();
		return Refuse(Why);
	}
	const TSharedPtr<FDragDropOperation> Operation = Application.GetDragDroppingContent();
	const FDragDropEvent Event(MakeMouseEvent(Target, FKey()), Operation);
	// The operation hears of the move to the drop point before any widget is asked.
	Operation->OnDragged(Event);
	bool bHandled = false;
	// Each widget gets enter, over, drop and leave in full before its parent is tried, and the
	// first to handle the drop ends the walk.
	for (TSharedPtr<SWidget> Each = Target; Each.IsValid() && !bHandled; Each = Each->GetParentWidget())
	{
		Each->OnDragEnter(Each->GetCachedGeometry(), Event);
		Each->OnDragOver(Each->GetCachedGeometry(), Event);
		const FReply Reply = Each->OnDrop(Each->GetCachedGeometry(), Event);
		Each->OnDragLeave(Event);
		bHandled = Reply.IsEventHandled();
	}
	// The drag ends either way, and the application is told whether it was taken. An unhandled
	// drop returns false without storing a refusal.
	Application.EndDragDrop(bHandled, Event);
	return bHandled;
}

void FSlateTesting::DropNowhere()
{
	if (FSlateApplication::IsInitialized())
	{
		FSlateApplication::Get().EndDragDrop(false, FPointerEvent());
	}
}

bool FSlateTesting::DropExternalFiles(const TSharedRef<SWidget>& Target, const TArray<FString>& Files)
{
	using namespace Tesku::Private::SlateTesting;
	if (!FSlateApplication::IsInitialized())
	{
		return Refuse(TEXT("no application to carry a drag"));
	}
	// The files enter as if a handler had begun a drag, but with no source widget, since they come
	// from outside the application. DropOn then treats them like any other drag.
	FSlateApplication::Get().ProcessReply(FReply::Handled().BeginDragDrop(FExternalDragOperation::NewFiles(Files)), nullptr);
	return DropOn(Target);
}

void FSlateTesting::PumpFrames(int32 Frames)
{
	if (!FSlateApplication::IsInitialized())
	{
		return;
	}
	// A count of zero or less runs no frame.
	for (int32 Frame = 0; Frame < Frames; ++Frame)
	{
		FSlateApplication::Get().Tick();
	}
}

const FString& FSlateTesting::GetLastRefusal()
{
	return Tesku::Private::SlateTesting::LastRefusal();
}

bool FSlateTesting::Refuse(const FString& Why)
{
	// Gives other helpers, such as FSlateControlTesting, the same store for their reasons, so
	// GetLastRefusal covers them too.
	return Tesku::Private::SlateTesting::Refuse(Why);
}
