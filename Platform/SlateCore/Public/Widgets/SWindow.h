// SWindow: a top-level window of the headless tree: title, client size and position in desktop
// pixels, DPI scale, shown and minimised state, child windows, and the content laid out in it.
#pragma once

#include "CoreMinimal.h"
#include "GenericPlatform/GenericWindow.h"
#include "Rendering/DrawElements.h"
#include "Widgets/DeclarativeSyntaxSupport.h"
#include "Widgets/SCompoundWidget.h"

class SWindow;

enum class EWindowType : uint8 { Normal, Menu, ToolTip, Notification, CursorDecorator, GameWindow };
enum class ESizingRule : uint8 { FixedSize, Autosized, UserSized };
enum class EAutoCenter : uint8 { None, PrimaryWorkArea, PreferredWorkArea };

DECLARE_DELEGATE_OneParam(FOnWindowClosed, const TSharedRef<SWindow>&);
DECLARE_DELEGATE_OneParam(FRequestDestroyWindowOverride, const TSharedRef<SWindow>&);

class SLATECORE_API SWindow : public SCompoundWidget
{
public:
	SLATE_BEGIN_ARGS(SWindow)
		: _Type(EWindowType::Normal), _ClientSize(FVector2D(800.0, 600.0)), _ScreenPosition(FVector2D(0.0, 0.0)),
		  _SizingRule(ESizingRule::UserSized), _AutoCenter(EAutoCenter::PreferredWorkArea), _SupportsMaximize(true),
		  _SupportsMinimize(true), _IsTopmostWindow(false), _CreateTitleBar(true), _HasCloseButton(true), _IsPopupWindow(false),
		  _FocusWhenFirstShown(true), _DPIScale(1.0f)
	{
	}
		SLATE_ATTRIBUTE(FText, Title)
		SLATE_ARGUMENT(EWindowType, Type)
		SLATE_ARGUMENT(FVector2D, ClientSize)
		SLATE_ARGUMENT(FVector2D, ScreenPosition)
		SLATE_ARGUMENT(ESizingRule, SizingRule)
		SLATE_ARGUMENT(EAutoCenter, AutoCenter)
		SLATE_ARGUMENT(bool, SupportsMaximize)
		SLATE_ARGUMENT(bool, SupportsMinimize)
		SLATE_ARGUMENT(bool, IsTopmostWindow)
		SLATE_ARGUMENT(bool, CreateTitleBar)
		SLATE_ARGUMENT(bool, HasCloseButton)
		SLATE_ARGUMENT(bool, IsPopupWindow)
		SLATE_ARGUMENT(bool, FocusWhenFirstShown)
		/** Desktop pixels per Slate unit on the window's monitor. */
		SLATE_ARGUMENT(float, DPIScale)
		SLATE_DEFAULT_SLOT(FArguments, Content)
	SLATE_END_ARGS()

	SWindow();
	void Construct(const FArguments& InArgs);

	FText GetTitle() const { return Title.Get(); }
	void SetTitle(const FText& InTitle) { Title = InTitle; }
	bool HasMaximizeBox() const { return bHasMaximizeButton; }
	bool HasMinimizeBox() const { return bHasMinimizeButton; }
	EWindowType GetType() const { return WindowType; }
	ESizingRule GetSizingRule() const { return SizingRule; }
	bool IsTopmostWindow() const { return bIsTopmost; }
	bool IsRegularWindow() const { return WindowType == EWindowType::Normal; }

	void SetContent(TSharedRef<SWidget> InContent);
	TSharedRef<SWidget> GetContent() const { return ChildSlot.GetWidget(); }

	/** Client size and position in desktop pixels. */
	FVector2D GetClientSizeInScreen() const { return ClientSize; }
	FVector2D GetSizeInScreen() const { return ClientSize; }
	FVector2D GetPositionInScreen() const { return ScreenPosition; }
	FSlateRect GetRectInScreen() const { return FSlateRect(ScreenPosition, ScreenPosition + ClientSize); }
	void MoveWindowTo(FVector2D NewPosition) { ScreenPosition = NewPosition; }
	void Resize(FVector2D NewClientSize) { ClientSize = NewClientSize; }
	void ReshapeWindow(FVector2D NewPosition, FVector2D NewSize) { ScreenPosition = NewPosition; ClientSize = NewSize; }
	float GetDPIScaleFactor() const { return DPIScale; }
	void SetDPIScaleFactor(float InScale) { DPIScale = InScale > 0.0f ? InScale : 1.0f; }

	void ShowWindow();
	void HideWindow() { bIsShown = false; }
	bool IsVisible() const { return bIsShown && !bIsMinimized; }
	bool HasEverBeenShown() const { return bHasEverBeenShown; }
	bool IsWindowMinimized() const { return bIsMinimized; }
	void Minimize() { bIsMinimized = true; }
	void Restore() { bIsMinimized = false; }
	void BringToFront(bool bForce = false)
	{
		bIsMinimized = false;
		++BringToFrontCount;
		bLastBringToFrontForced = bForce;
	}
	/** For tests: how often the window was brought to the front, and whether the last time was forced. */
	int32 GetBringToFrontCountForTesting() const { return BringToFrontCount; }
	bool WasLastBringToFrontForcedForTesting() const { return bLastBringToFrontForced; }
	/** The operating system's window; set once the application adds the window. */
	TSharedPtr<FGenericWindow> GetNativeWindow() const { return NativeWindow; }
	void SetNativeWindow(const TSharedPtr<FGenericWindow>& InNativeWindow) { NativeWindow = InNativeWindow; }

	/** Asks for the window to close: the application removes it at its next tick (or at once). */
	void RequestDestroyWindow();
	bool IsPendingDestroy() const { return bPendingDestroy; }
	/** Runs the closed handler and cuts the window off from its parent and children. */
	void NotifyWindowBeingDestroyed();
	void SetOnWindowClosed(const FOnWindowClosed& InDelegate) { OnWindowClosed = InDelegate; }
	void SetRequestDestroyWindowOverride(const FRequestDestroyWindowOverride& InOverride) { RequestDestroyOverride = InOverride; }

	void AddChildWindow(const TSharedRef<SWindow>& ChildWindow);
	const TArray<TSharedRef<SWindow>>& GetChildWindows() const { return ChildWindows; }
	TSharedPtr<SWindow> GetParentWindow() const { return ParentWindow.Pin(); }
	void RemoveChildWindow(const TSharedRef<SWindow>& ChildWindow) { ChildWindows.Remove(ChildWindow); }

	/** Lays out the content at the client size and DPI scale: desired sizes, then rectangles. */
	void ArrangeWindow();
	/**
	 * A layout pass for widgets that asked for one after the last pass: they are measured again, their
	 * ancestors' desired sizes follow, and only what moved or changed is arranged again. False, with
	 * nothing done, when one of them cannot be traced to this window through parents that hold it.
	 */
	bool ArrangeInvalidated(const TArray<TSharedRef<SWidget>>& Invalidated);
	/** How many layout passes ran. */
	int32 GetLayoutCount() const { return LayoutCount; }
	/** Paints the arranged content into the window's element list, replacing the last paint. */
	void PaintWindow(double CurrentTime = 0.0, float DeltaTime = 0.0f);
	/** What the last paint drew, in the order it was drawn. */
	const FSlateWindowElementList& GetDrawElements() const { return DrawElements; }

private:
	TAttribute<FText> Title;
	bool bHasMaximizeButton = true;
	bool bHasMinimizeButton = true;
	EWindowType WindowType = EWindowType::Normal;
	ESizingRule SizingRule = ESizingRule::UserSized;
	FVector2D ClientSize = FVector2D(800.0, 600.0);
	FVector2D ScreenPosition = FVector2D(0.0, 0.0);
	float DPIScale = 1.0f;
	bool bIsTopmost = false;
	bool bIsShown = false;
	bool bHasEverBeenShown = false;
	bool bIsMinimized = false;
	bool bPendingDestroy = false;
	TSharedPtr<FGenericWindow> NativeWindow;
	int32 LayoutCount = 0;
	FSlateWindowElementList DrawElements;
	int32 BringToFrontCount = 0;
	bool bLastBringToFrontForced = false;
	FOnWindowClosed OnWindowClosed;
	FRequestDestroyWindowOverride RequestDestroyOverride;
	TArray<TSharedRef<SWindow>> ChildWindows;
	TWeakPtr<SWindow> ParentWindow;
};
