// SNotificationItem and FNotificationInfo: an editor notification (a toast) with every setting it
// is made with, its completion state, its buttons, and its expiry on the clock.
#pragma once

#include "CoreMinimal.h"
#include "Styling/SlateBrush.h"
#include "Types/SlateEnums.h"
#include "Widgets/SCompoundWidget.h"

class SWindow;

class SLATE_API SNotificationItem : public SCompoundWidget
{
public:
	enum ECompletionState : uint8 { CS_None, CS_Pending, CS_Success, CS_Fail };

	virtual void SetText(const TAttribute<FText>& InText) = 0;
	virtual void SetSubText(const TAttribute<FText>& InSubText) = 0;
	virtual void SetCompletionState(ECompletionState NewState) = 0;
	virtual ECompletionState GetCompletionState() const = 0;
	virtual void SetExpireDuration(float Duration) = 0;
	virtual void SetFadeInDuration(float Duration) = 0;
	virtual void SetFadeOutDuration(float Duration) = 0;
	/** Starts the fade-out now; the item goes when it ends. */
	virtual void Fadeout() = 0;
	/** Starts the expiry (a fire-and-forget item does so itself when shown). */
	virtual void ExpireAndFadeout() = 0;
	virtual void Pulse(const FLinearColor& GlowColor) {}
};

/** A button of a notification, shown in the completion states it is visible in. */
struct FNotificationButtonInfo
{
	FNotificationButtonInfo(const FText& InText, const FText& InToolTip, FSimpleDelegate InCallback,
		SNotificationItem::ECompletionState VisibleInState = SNotificationItem::CS_None)
		: Text(InText), ToolTip(InToolTip), Callback(InCallback)
	{
		VisibilityOnNone = VisibleInState == SNotificationItem::CS_None ? EVisibility::Visible : EVisibility::Collapsed;
		VisibilityOnPending = VisibleInState == SNotificationItem::CS_Pending ? EVisibility::Visible : EVisibility::Collapsed;
		VisibilityOnSuccess = VisibleInState == SNotificationItem::CS_Success ? EVisibility::Visible : EVisibility::Collapsed;
		VisibilityOnFail = VisibleInState == SNotificationItem::CS_Fail ? EVisibility::Visible : EVisibility::Collapsed;
	}

	FText Text;
	FText ToolTip;
	FSimpleDelegate Callback;
	EVisibility VisibilityOnNone;
	EVisibility VisibilityOnPending;
	EVisibility VisibilityOnSuccess;
	EVisibility VisibilityOnFail;

	EVisibility GetVisibility(SNotificationItem::ECompletionState State) const
	{
		switch (State)
		{
		case SNotificationItem::CS_Pending: return VisibilityOnPending;
		case SNotificationItem::CS_Success: return VisibilityOnSuccess;
		case SNotificationItem::CS_Fail: return VisibilityOnFail;
		default: return VisibilityOnNone;
		}
	}
};

/** How a notification is made; the defaults are the editor's. */
struct FNotificationInfo
{
	explicit FNotificationInfo(const FText& InText) : Text(InText) {}
	FNotificationInfo(const TSharedPtr<SWidget>& InContentWidget) : ContentWidget(InContentWidget) {}

	TAttribute<FText> Text;
	TAttribute<FText> SubText;
	TArray<FNotificationButtonInfo> ButtonDetails;
	const FSlateBrush* Image = nullptr;
	float FadeInDuration = 0.5f;
	float FadeOutDuration = 2.0f;
	float ExpireDuration = 1.0f;
	bool bUseThrobber = true;
	bool bUseSuccessFailIcons = true;
	bool bUseLargeFont = true;
	TOptional<float> WidthOverride = 320.0f;
	bool bFireAndForget = true;
	TAttribute<ECheckBoxState> CheckBoxState;
	TDelegate<void(ECheckBoxState)> CheckBoxStateChanged;
	TAttribute<FText> CheckBoxText;
	FSimpleDelegate Hyperlink;
	TAttribute<FText> HyperlinkText;
	bool bAllowThrottleWhenFrameRateIsLow = true;
	TSharedPtr<SWindow> ForWindow;
	TSharedPtr<SWidget> ContentWidget;
};
