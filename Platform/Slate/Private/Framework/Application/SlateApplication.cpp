/*
 * Runs the single Slate application: its windows, open menus, keyboard focus, mouse capture, drag
 * and drop, and the frame tick. Root windows are held in one array and child windows hang from
 * their parents, so work on all windows goes through a collected snapshot. Widgets' replies are
 * turned into changes of focus, capture and drag state in one place. Each tick destroys pending
 * windows first, then arranges, ticks and paints the visible ones. Create must run before Get, and
 * Shutdown closes menus and windows before the instance goes.
 */
#include "Framework/Application/SlateApplication.h"

#include "Containers/Ticker.h"
#include "HAL/PlatformApplicationMisc.h"
#include "HAL/PlatformTime.h"

namespace Tesku::Private::SlateApplication
{
	TUniquePtr<FSlateApplication>& Instance()
	{
		static TUniquePtr<FSlateApplication> Application;
		return Application;
	}

	class FPushedMenu : public IMenu
	{
	public:
		FPushedMenu(const TSharedRef<SWindow>& InWindow, const TSharedRef<SWidget>& InContent) : Window(InWindow), Content(InContent) {}
		virtual TSharedPtr<SWindow> GetOwnedWindow() const override { return Window; }
		virtual TSharedPtr<SWidget> GetContent() const override { return Content; }
		virtual void Dismiss() override
		{
			if (bDismissed)
			{
				return;
			}
			// Set before the window is destroyed, so a nested call to Dismiss during the teardown
			// returns at once.
			bDismissed = true;
			if (FSlateApplication::IsInitialized())
			{
				FSlateApplication::Get().DestroyWindowImmediately(Window);
			}
		}
		virtual bool IsDismissed() const override { return bDismissed; }

	private:
		TSharedRef<SWindow> Window;
		TSharedRef<SWidget> Content;
		bool bDismissed = false;
	};

	// Searches depth first from the root down, comparing addresses. It does not use parent links,
	// so it also finds widgets whose link is not set. The root counts as held by itself.
	bool TreeHolds(const SWidget& Root, const SWidget& Target)
	{
		if (&Root == &Target)
		{
			return true;
		}
		const FChildren* Children = Root.GetChildren();
		for (int32 Index = 0; Index < Children->Num(); ++Index)
		{
			if (TreeHolds(*Children->GetChildAt(Index), Target))
			{
				return true;
			}
		}
		return false;
	}

	void CollectWindows(const TSharedRef<SWindow>& Window, TArray<TSharedRef<SWindow>>& Out)
	{
		// A parent is added before its children, so the list runs from each root window downwards.
		Out.Add(Window);
		for (const TSharedRef<SWindow>& Child : Window->GetChildWindows())
		{
			CollectWindows(Child, Out);
		}
	}
}

FSlateApplication::FSlateApplication()
{
	// Starts the clock here, so the first tick's delta covers the time since creation and not
	// since time zero.
	LastTickTime = FPlatformTime::Seconds();
	bIsActive = FPlatformApplicationMisc::IsThisApplicationForeground();
}

FSlateApplication::~FSlateApplication() = default;

void FSlateApplication::Create()
{
	TUniquePtr<FSlateApplication>& Application = Tesku::Private::SlateApplication::Instance();
	if (!Application.IsValid())
	{
		Application.Reset(new FSlateApplication());
		CurrentBaseApplication = Application.Get();
	}
}

void FSlateApplication::Shutdown()
{
	TUniquePtr<FSlateApplication>& Application = Tesku::Private::SlateApplication::Instance();
	if (Application.IsValid())
	{
		// Menus go first, while the instance is still set: dismissing one reaches the application
		// through Get().
		Application->DismissAllMenus();
		// A copy, so that a handler which changes the window list during the notification cannot
		// upset the loop.
		const TArray<TSharedRef<SWindow>> Remaining = Application->Windows;
		for (const TSharedRef<SWindow>& Window : Remaining)
		{
			Window->NotifyWindowBeingDestroyed();
		}
		CurrentBaseApplication = nullptr;
		Application.Reset();
	}
}

bool FSlateApplication::IsInitialized()
{
	return Tesku::Private::SlateApplication::Instance().IsValid();
}

FSlateApplication& FSlateApplication::Get()
{
	check(IsInitialized());
	return *Tesku::Private::SlateApplication::Instance();
}

void FSlateApplication::AddWindowInternal(const TSharedRef<SWindow>& Window, bool bShowImmediately)
{
	// A window that already has a native window keeps it, so adding it again does not change its
	// handle.
	if (!Window->GetNativeWindow().IsValid())
	{
		Window->SetNativeWindow(MakeShared<FGenericWindow>());
	}
	if (bShowImmediately)
	{
		Window->ShowWindow();
		// Menus and other special windows do not become the active window, so opening a popup
		// leaves the window below it active.
		if (Window->GetType() == EWindowType::Normal)
		{
			ActiveWindow = Window;
		}
	}
	WindowAddedEvent.Broadcast(Window);
}

TSharedRef<SWindow> FSlateApplication::AddWindow(TSharedRef<SWindow> InSlateWindow, const bool bShowImmediately)
{
	// Adding a window twice does not list it twice, but it is still shown as asked and announced
	// again.
	if (!Windows.Contains(InSlateWindow))
	{
		Windows.Add(InSlateWindow);
	}
	AddWindowInternal(InSlateWindow, bShowImmediately);
	return InSlateWindow;
}

TSharedRef<SWindow> FSlateApplication::AddWindowAsNativeChild(TSharedRef<SWindow> InSlateWindow, TSharedRef<SWindow> InParentWindow, const bool bShowImmediately)
{
	// The child is not put in Windows. It is reached only through its parent, which is how
	// GetAllWindows finds it.
	InParentWindow->AddChildWindow(InSlateWindow);
	AddWindowInternal(InSlateWindow, bShowImmediately);
	return InSlateWindow;
}

TArray<TSharedRef<SWindow>> FSlateApplication::GetAllWindows() const
{
	TArray<TSharedRef<SWindow>> All;
	for (const TSharedRef<SWindow>& Window : Windows)
	{
		Tesku::Private::SlateApplication::CollectWindows(Window, All);
	}
	return All;
}

const void* FSlateApplication::FindBestParentWindowHandleForDialogs(const TSharedPtr<SWidget>& InWidget) const
{
	// Tries the widget's own window, then the active top-level window, then the first visible root
	// window. With none of these, or no native window, the handle is null.
	TSharedPtr<SWindow> Parent = InWidget.IsValid() ? FindWidgetWindow(InWidget.ToSharedRef()) : nullptr;
	if (!Parent.IsValid()) { Parent = GetActiveTopLevelWindow(); }
	for (int32 Index = 0; !Parent.IsValid() && Index < Windows.Num(); ++Index)
	{
		if (Windows[Index]->IsVisible()) { Parent = Windows[Index]; }
	}
	const TSharedPtr<FGenericWindow> Native = Parent.IsValid() ? Parent->GetNativeWindow() : nullptr;
	return Native.IsValid() ? Native->GetOSWindowHandle() : nullptr;
}

TSharedPtr<SWindow> FSlateApplication::FindWidgetWindow(TSharedRef<const SWidget> InWidget) const
{
	// Up the parent chain first; a widget not yet attached to a parent is looked for in every tree.
	TSharedPtr<const SWidget> Top = InWidget;
	while (Top->GetParentWidget().IsValid())
	{
		Top = Top->GetParentWidget();
	}
	for (const TSharedRef<SWindow>& Window : GetAllWindows())
	{
		if (Top.Get() == &Window.Get() || Tesku::Private::SlateApplication::TreeHolds(*Window, *InWidget))
		{
			return Window;
		}
	}
	return nullptr;
}

void FSlateApplication::RequestDestroyWindow(TSharedRef<SWindow> WindowToDestroy)
{
	WindowToDestroy->RequestDestroyWindow();
}

void FSlateApplication::DestroyWindowImmediately(TSharedRef<SWindow> WindowToDestroy)
{
	WindowToDestroy->NotifyWindowBeingDestroyed();
	// Has an effect for root windows only, since child windows are not in this array.
	Windows.Remove(WindowToDestroy);
	if (ActiveWindow.Pin() == WindowToDestroy)
	{
		ActiveWindow.Reset();
	}
	// A menu whose window was closed directly leaves the open list here, so AnyMenusVisible does
	// not go on counting it.
	Menus.RemoveAll([&WindowToDestroy](const TSharedRef<IMenu>& Menu) { return Menu->GetOwnedWindow() == WindowToDestroy; });
}

void FSlateApplication::DestroyPendingWindows()
{
	// The loop runs over a returned copy, so destroying a window inside it is harmless to the
	// iteration.
	for (const TSharedRef<SWindow>& Window : GetAllWindows())
	{
		if (Window->IsPendingDestroy())
		{
			DestroyWindowImmediately(Window);
		}
	}
}

TSharedPtr<IMenu> FSlateApplication::PushMenu(const TSharedRef<SWidget>& InParentWidget, const TSharedRef<SWidget>& InContent,
	const FVector2D& SummonLocation, bool bFocusImmediately)
{
	TSharedRef<SWindow> MenuWindow = SNew(SWindow)
		.Type(EWindowType::Menu)
		.SizingRule(ESizingRule::Autosized)
		.ScreenPosition(SummonLocation)
		.CreateTitleBar(false)
		.IsPopupWindow(true)[InContent];
	// With a parent window found, the menu takes over its DPI scale and becomes its child.
	// Otherwise the menu is added as a root window.
	const TSharedPtr<SWindow> ParentWindow = FindWidgetWindow(InParentWidget);
	if (ParentWindow.IsValid())
	{
		MenuWindow->SetDPIScaleFactor(ParentWindow->GetDPIScaleFactor());
		AddWindowAsNativeChild(MenuWindow, ParentWindow.ToSharedRef(), true);
	}
	else
	{
		AddWindow(MenuWindow, true);
	}
	// Laid out now, so the menu has geometry before the next tick arranges it again.
	ArrangeWindow(MenuWindow);
	TSharedRef<IMenu> Menu = MakeShared<Tesku::Private::SlateApplication::FPushedMenu>(MenuWindow, InContent);
	Menus.Add(Menu);
	return Menu;
}

void FSlateApplication::DismissAllMenus()
{
	// The list is copied and emptied first because each Dismiss destroys a window, and that
	// removes entries from Menus. Going backwards closes the newest menu first, so a submenu goes
	// before the menu that opened it.
	const TArray<TSharedRef<IMenu>> Open = Menus;
	Menus.Empty();
	for (int32 Index = Open.Num() - 1; Index >= 0; --Index)
	{
		Open[Index]->Dismiss();
	}
}

void FSlateApplication::DismissMenuByWidget(const TSharedRef<SWidget>& InWidgetInMenu)
{
	// Finds the first open menu whose window holds the widget. With menus A, B and C open and the
	// widget in B, Index is 1: Closing gets B and C, Menus keeps A, then C and B are dismissed in
	// that order. A widget in no open menu changes nothing.
	for (int32 Index = 0; Index < Menus.Num(); ++Index)
	{
		const TSharedPtr<SWindow> Window = Menus[Index]->GetOwnedWindow();
		if (Window.IsValid() && Tesku::Private::SlateApplication::TreeHolds(*Window, *InWidgetInMenu))
		{
			// The menu and every menu opened from it close.
			const TArray<TSharedRef<IMenu>> Closing(Menus.GetData() + Index, Menus.Num() - Index);
			while (Menus.Num() > Index)
			{
				Menus.RemoveAt(Menus.Num() - 1);
			}
			for (int32 Close = Closing.Num() - 1; Close >= 0; --Close)
			{
				Closing[Close]->Dismiss();
			}
			return;
		}
	}
}

bool FSlateApplication::AnyMenusVisible() const
{
	return Menus.Num() > 0;
}

TArray<TSharedRef<IMenu>> FSlateApplication::GetOpenMenus() const
{
	return Menus;
}

bool FSlateApplication::SetKeyboardFocus(const TSharedPtr<SWidget>& OptionalWidgetToFocus, EFocusCause::Type ReasonFocusIsChanging)
{
	const TSharedPtr<SWidget> Old = FocusedWidget.Pin();
	// Focusing the widget that already has focus sends no events. Passing null while nothing is
	// focused also ends here and returns false.
	if (Old == OptionalWidgetToFocus)
	{
		return OptionalWidgetToFocus.IsValid();
	}
	if (OptionalWidgetToFocus.IsValid() && !OptionalWidgetToFocus->SupportsKeyboardFocus())
	{
		return false;
	}
	// Stored before either callback runs, so a handler that asks for the focused widget gets the
	// new one. Passing null clears the focus, and the call then returns false.
	FocusedWidget = OptionalWidgetToFocus;
	if (Old.IsValid())
	{
		Old->OnFocusLost(FFocusEvent(ReasonFocusIsChanging));
	}
	if (OptionalWidgetToFocus.IsValid())
	{
		OptionalWidgetToFocus->OnFocusReceived(OptionalWidgetToFocus->GetCachedGeometry(), FFocusEvent(ReasonFocusIsChanging));
	}
	return OptionalWidgetToFocus.IsValid();
}

void FSlateApplication::ClearKeyboardFocus(EFocusCause::Type ReasonFocusIsChanging)
{
	const TSharedPtr<SWidget> Old = FocusedWidget.Pin();
	FocusedWidget.Reset();
	if (Old.IsValid())
	{
		Old->OnFocusLost(FFocusEvent(ReasonFocusIsChanging));
	}
}

void FSlateApplication::ReleaseAllPointerCapture()
{
	if (const TSharedPtr<SWidget> Captor = MouseCaptor.Pin())
	{
		// Cleared before the callback, so the widget no longer counts as captor when it hears of
		// the loss. A release through ProcessReply sends no such notice.
		MouseCaptor.Reset();
		Captor->OnMouseCaptureLost(FCaptureLostEvent());
	}
}

void FSlateApplication::ProcessReply(const FReply& Reply, const TSharedPtr<SWidget>& FromWidget, const FPointerEvent* MouseEvent)
{
	// The order of the steps matters. Release comes before capture and clearing focus before
	// setting it, so a reply that asks for both ends up with the new captor or the new focus.
	if (Reply.ShouldReleaseMouse())
	{
		MouseCaptor.Reset();
	}
	if (Reply.GetMouseCaptor().IsValid())
	{
		MouseCaptor = Reply.GetMouseCaptor();
	}
	if (Reply.ShouldClearFocus())
	{
		ClearKeyboardFocus(EFocusCause::Cleared);
	}
	if (Reply.GetUserFocusRecepient().IsValid())
	{
		SetKeyboardFocus(Reply.GetUserFocusRecepient(), Reply.GetFocusCause());
	}
	if (Reply.GetDetectDragRequest().IsValid())
	{
		DragDetectWidget = Reply.GetDetectDragRequest();
	}
	if (Reply.GetDragDropContent().IsValid())
	{
		// A drag that starts replaces the wait for one and takes the mouse from its captor.
		DragDropContent = Reply.GetDragDropContent();
		DragDetectWidget.Reset();
		MouseCaptor.Reset();
	}
	// Checked last, so a reply that ends the drag counts as not handled. Without a mouse event,
	// the operation gets a default one.
	if (Reply.ShouldEndDragDrop() && DragDropContent.IsValid())
	{
		EndDragDrop(false, MouseEvent != nullptr ? *MouseEvent : FPointerEvent());
	}
}

void FSlateApplication::CancelDragDrop()
{
	EndDragDrop(false, FPointerEvent());
}

void FSlateApplication::EndDragDrop(bool bDropWasHandled, const FPointerEvent& MouseEvent)
{
	// The operation is taken out of the shared state before OnDrop runs. A handler that cancels
	// again finds no drag and does nothing, and one that starts a new drag does not have it wiped
	// afterwards.
	const TSharedPtr<FDragDropOperation> Operation = DragDropContent;
	DragDropContent.Reset();
	DragDetectWidget.Reset();
	if (Operation.IsValid())
	{
		Operation->OnDrop(bDropWasHandled, MouseEvent);
	}
}

void FSlateApplication::SetApplicationActive(bool bActive)
{
	// The platform's flag is written even when the state is unchanged; the event is sent only on a
	// real change.
	FPlatformApplicationMisc::SetThisApplicationForegroundForTesting(bActive);
	if (bIsActive == bActive)
	{
		return;
	}
	bIsActive = bActive;
	ActivationEvent.Broadcast(bActive);
}

double FSlateApplication::GetCurrentTime() const
{
	return FPlatformTime::Seconds();
}

void FSlateApplication::ArrangeWindow(const TSharedRef<SWindow>& Window)
{
	Window->ArrangeWindow();
}

void FSlateApplication::TickWidgets(const TSharedRef<SWidget>& Widget, double Now, float DeltaTime, TArray<TSharedRef<SWidget>>& OutInvalidated, uint32 OnlyPass)
{
	const EVisibility Visibility = Widget->GetVisibility();
	// Skips a collapsed widget with its whole subtree. A hidden one still ticks, since it keeps
	// its place in the layout.
	if (!Visibility.IsVisible() && Visibility != EVisibility::Hidden)
	{
		return;
	}
	Widget->ExecuteActiveTimers(Now, DeltaTime);
	Widget->Tick(Widget->GetCachedGeometry(), Now, DeltaTime);
	// Read after the timers and Tick, so layout changes those made are caught in this walk.
	// Clearing the flag here lists the widget once per walk.
	if (Widget->bNeedsLayout)
	{
		Widget->bNeedsLayout = false;
		OutInvalidated.Add(Widget);
	}
	FChildren* Children = Widget->GetChildren();
	for (int32 Index = 0; Index < Children->Num(); ++Index)
	{
		const TSharedRef<SWidget> Child = Children->GetChildAt(Index);
		// Zero visits every child. Otherwise a child not arranged in that pass is skipped with all
		// below it, while the widget the walk starts from is ticked regardless.
		if (OnlyPass == 0 || Child->GetArrangedInPass() == OnlyPass)
		{
			TickWidgets(Child, Now, DeltaTime, OutInvalidated, OnlyPass);
		}
	}
}

void FSlateApplication::Tick(ESlateTickType TickType)
{
	const double Now = FPlatformTime::Seconds();
	// If the clock went back, the step is zero and not negative.
	LastDeltaTime = (float)FMath::Max(0.0, Now - LastTickTime);
	LastTickTime = Now;
	++FrameCount;

	// Runs before pending windows are destroyed, so a window that a ticker asks to close goes in
	// this same frame.
	if (TickType == ESlateTickType::All) { FTSTicker::GetCoreTicker().Tick(LastDeltaTime); }
	DestroyPendingWindows();

	// Works on a snapshot: a window opened while widgets tick is first arranged and ticked by the
	// next call.
	for (const TSharedRef<SWindow>& Window : GetAllWindows())
	{
		if (!Window->IsVisible())
		{
			continue;
		}
		ArrangeWindow(Window);
		TArray<TSharedRef<SWidget>> Invalidated;
		TickWidgets(Window, Now, LastDeltaTime, Invalidated, 0);
		// Widgets that changed their children while ticking (lists making rows) get their geometry
		// now; the rest of the window was laid out and ticked a moment ago and keeps both, so only
		// what was arranged again is ticked again.
		for (int32 Pass = 0; Invalidated.Num() > 0 && Pass < 4; ++Pass)
		{
			// False means the arrangement could not be limited to these widgets, so the whole
			// window is arranged and, with filter 0, ticked again.
			const bool bTargeted = Window->ArrangeInvalidated(Invalidated);
			if (!bTargeted)
			{
				ArrangeWindow(Window);
			}
			Invalidated.Reset();
			// The delta is zero because this frame's time was already given in the first walk. The
			// loop stops when nothing is invalid or after four rounds; what is left then waits for
			// the next tick's full arrangement.
			TickWidgets(Window, Now, 0.0f, Invalidated, bTargeted ? Window->GetArrangedInPass() : 0);
		}
		Window->PaintWindow(Now, LastDeltaTime);
	}
	PostTickEvent.Broadcast(LastDeltaTime);
}
