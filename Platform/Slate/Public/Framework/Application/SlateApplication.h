// FSlateApplication: the one application of the headless widget tree: top-level windows in the
// order they were added (shown or not, with their child windows), menus, keyboard focus, mouse
// capture, the active state, and the tick that runs timers and lays out every shown window.
#pragma once

#include "CoreMinimal.h"
#include "Application/SlateApplicationBase.h"
#include "Framework/Application/IMenu.h"
#include "Widgets/SWindow.h"

DECLARE_MULTICAST_DELEGATE_OneParam(FOnApplicationActivationStateChanged, const bool);
DECLARE_MULTICAST_DELEGATE_OneParam(FOnWindowAction, const TSharedRef<SWindow>&);
DECLARE_MULTICAST_DELEGATE_OneParam(FSlateTickEvent, float);

/** What one tick of the application does. */
enum class ESlateTickType : uint8
{
	/** Lays out, ticks and paints the shown windows. */
	Widgets = 1 << 0,
	/** Ticks the core ticker first (tests drive the whole frame so; a program's loop ticks it itself). */
	All = 0xff,
};

class SLATE_API FSlateApplication : public FSlateApplicationBase
{
public:
	/** Made once, by the boot of an editor with an interface (and by tests). */
	static void Create();
	static void Shutdown();
	static bool IsInitialized();
	static FSlateApplication& Get();

	virtual ~FSlateApplication() override;

	// Windows.
	TSharedRef<SWindow> AddWindow(TSharedRef<SWindow> InSlateWindow, const bool bShowImmediately = true);
	TSharedRef<SWindow> AddWindowAsNativeChild(TSharedRef<SWindow> InSlateWindow, TSharedRef<SWindow> InParentWindow, const bool bShowImmediately = true);
	/** Top-level windows in add order, never-shown ones included. */
	const TArray<TSharedRef<SWindow>>& GetTopLevelWindows() const { return Windows; }
	/** Every window: each top-level one followed by its child windows, depth first. */
	TArray<TSharedRef<SWindow>> GetAllWindows() const;
	TSharedPtr<SWindow> GetActiveTopLevelWindow() const { return ActiveWindow.Pin(); }
	void SetActiveTopLevelWindow(const TSharedPtr<SWindow>& InWindow) { ActiveWindow = InWindow; }
	/** The window whose tree holds the widget, or null. */
	TSharedPtr<SWindow> FindWidgetWindow(TSharedRef<const SWidget> InWidget) const;
	void RequestDestroyWindow(TSharedRef<SWindow> WindowToDestroy);
	void DestroyWindowImmediately(TSharedRef<SWindow> WindowToDestroy);
	FOnWindowAction& OnWindowAdded() { return WindowAddedEvent; }
	/** The OS handle a dialog should belong to: the widget's window, else the active top-level
	 *  window, else the first shown one; null when there is none. */
	const void* FindBestParentWindowHandleForDialogs(const TSharedPtr<SWidget>& InWidget) const;

	// Menus.
	TSharedPtr<IMenu> PushMenu(const TSharedRef<SWidget>& InParentWidget, const TSharedRef<SWidget>& InContent, const FVector2D& SummonLocation,
		bool bFocusImmediately = true);
	void DismissAllMenus();
	void DismissMenuByWidget(const TSharedRef<SWidget>& InWidgetInMenu);
	bool AnyMenusVisible() const;
	/** Open menus, the first pushed first. */
	TArray<TSharedRef<IMenu>> GetOpenMenus() const;

	// Focus and capture.
	virtual TSharedPtr<SWidget> GetKeyboardFocusedWidget() const override { return FocusedWidget.Pin(); }
	bool SetKeyboardFocus(const TSharedPtr<SWidget>& OptionalWidgetToFocus, EFocusCause::Type ReasonFocusIsChanging = EFocusCause::SetDirectly);
	void ClearKeyboardFocus(EFocusCause::Type ReasonFocusIsChanging = EFocusCause::SetDirectly);
	TSharedPtr<SWidget> GetMouseCaptor() const { return MouseCaptor.Pin(); }
	void ReleaseAllPointerCapture();
	/** Applies what a handler's reply asks: capture, focus, drag detection, a drag and drop to begin. */
	void ProcessReply(const FReply& Reply, const TSharedPtr<SWidget>& FromWidget, const FPointerEvent* MouseEvent = nullptr);
	/** The drag and drop in progress, if any. */
	TSharedPtr<FDragDropOperation> GetDragDroppingContent() const { return DragDropContent; }
	bool IsDragDropping() const { return DragDropContent.IsValid(); }
	void CancelDragDrop();
	/** Ends the drag: hands it to OnDrop with whether a target took it. */
	void EndDragDrop(bool bDropWasHandled, const FPointerEvent& MouseEvent);
	TSharedPtr<SWidget> GetDragDetectionWidget() const { return DragDetectWidget.Pin(); }

	// Active state and time.
	bool IsActive() const { return bIsActive; }
	void SetApplicationActive(bool bActive);
	FOnApplicationActivationStateChanged& OnApplicationActivationStateChanged() { return ActivationEvent; }
	virtual double GetCurrentTime() const override;
	float GetDeltaTime() const { return LastDeltaTime; }
	FVector2D GetCursorPos() const { return CursorPosition; }
	void SetCursorPos(const FVector2D& InPosition) { CursorPosition = InPosition; }
	float GetApplicationScale() const { return 1.0f; }

	/** One frame: the core ticker (with All), active timers, layout of shown windows and widget
	 *  ticks (list rows are made there), a second layout when a widget asked for one, then the
	 *  paint of each shown window into its element list. */
	void Tick(ESlateTickType TickType = ESlateTickType::All);
	/** Lays out one window now (prepass and arrangement), shown or not. */
	void ArrangeWindow(const TSharedRef<SWindow>& Window);
	FSlateTickEvent& OnPostTick() { return PostTickEvent; }
	int32 GetFrameCount() const { return FrameCount; }

private:
	FSlateApplication();
	void AddWindowInternal(const TSharedRef<SWindow>& Window, bool bShowImmediately);
	/** Ticks the widget and its shown children; with OnlyPass, only the children that layout pass arranged. */
	void TickWidgets(const TSharedRef<SWidget>& Widget, double Now, float DeltaTime, TArray<TSharedRef<SWidget>>& OutInvalidated, uint32 OnlyPass);
	void DestroyPendingWindows();

	TArray<TSharedRef<SWindow>> Windows;
	TWeakPtr<SWindow> ActiveWindow;
	TArray<TSharedRef<IMenu>> Menus;
	TWeakPtr<SWidget> FocusedWidget;
	TWeakPtr<SWidget> MouseCaptor;
	TWeakPtr<SWidget> DragDetectWidget;
	TSharedPtr<FDragDropOperation> DragDropContent;
	FOnApplicationActivationStateChanged ActivationEvent;
	FOnWindowAction WindowAddedEvent;
	FSlateTickEvent PostTickEvent;
	FVector2D CursorPosition = FVector2D(0.0, 0.0);
	double LastTickTime = 0.0;
	float LastDeltaTime = 0.0f;
	int32 FrameCount = 0;
	bool bIsActive = true;
};
