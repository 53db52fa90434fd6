/*
 * Creates notification items and carries them through expiry and fade-out until they are gone.
 * AddNotification builds an item, starts its countdown if it is fire-and-forget, and registers a
 * core ticker callback once. That callback runs Tick, which asks each active item to Advance and
 * drops those that report they are gone. The testing accessors read the same items and advance the
 * clock themselves where timing matters.
 */
#include "Framework/Notifications/NotificationManager.h"

#include "Containers/Ticker.h"
#include "Framework/Application/SlateApplication.h"
#include "HAL/PlatformTime.h"
#include "Widgets/Input/SButton.h"
#include "Widgets/SBoxPanel.h"
#include "Widgets/Text/STextBlock.h"

namespace Tesku::Private::Notifications
{
	class SNotificationItemImpl : public SNotificationItem
	{
	public:
		SNotificationItemImpl(const FNotificationInfo& InInfo) : Info(InInfo)
		{
			SetWidgetTypeInfo("SNotificationItemImpl", __FILE__, __LINE__);
		}

		// Must run before the item is used: until then it has no content and ButtonRow is null.
		void Build()
		{
			TSharedRef<SHorizontalBox> Buttons = SNew(SHorizontalBox);
			for (int32 Index = 0; Index < Info.ButtonDetails.Num(); ++Index)
			{
				// Visibility is asked with the current State on each read, so SetCompletionState
				// can swap buttons without a rebuild. The lambdas keep an index into
				// ButtonDetails, so that array must not shrink or be reordered after Build.
				Buttons->AddSlot().AutoWidth().Padding(2.0f)
				[
					SNew(SButton)
					.Text(Info.ButtonDetails[Index].Text)
					.ToolTipText(Info.ButtonDetails[Index].ToolTip)
					.Visibility_Lambda([this, Index]() { return Info.ButtonDetails[Index].GetVisibility(State); })
					.OnClicked_Lambda([this, Index]() { Info.ButtonDetails[Index].Callback.ExecuteIfBound(); return FReply::Handled(); })
				];
			}
			ButtonRow = Buttons;
			ChildSlot
			[
				SNew(SVerticalBox)
				+ SVerticalBox::Slot().AutoHeight()[SNew(STextBlock).Text(Info.Text).WrapTextAt(Info.WidthOverride.Get(320.0f))]
				+ SVerticalBox::Slot().AutoHeight()[SNew(STextBlock).Text(Info.SubText)]
				+ SVerticalBox::Slot().AutoHeight()[Buttons]
			];
		}

		virtual void SetText(const TAttribute<FText>& InText) override { Info.Text = InText; }
		virtual void SetSubText(const TAttribute<FText>& InSubText) override { Info.SubText = InSubText; }
		virtual void SetCompletionState(ECompletionState NewState) override { State = NewState; }
		virtual ECompletionState GetCompletionState() const override { return State; }
		// Advance reads the duration afresh, so a change also applies to a countdown already
		// running.
		virtual void SetExpireDuration(float Duration) override { Info.ExpireDuration = Duration; }
		virtual void SetFadeInDuration(float Duration) override { Info.FadeInDuration = Duration; }
		virtual void SetFadeOutDuration(float Duration) override { Info.FadeOutDuration = Duration; }
		virtual void Fadeout() override
		{
			// A negative time means not started. The first call fixes the start, and later calls
			// do not prolong the fade.
			if (FadeOutStart < 0.0)
			{
				FadeOutStart = FPlatformTime::Seconds();
			}
		}
		virtual void ExpireAndFadeout() override
		{
			// An item already counting down or fading keeps its times, so calling this twice does
			// not postpone the end.
			if (ExpireStart < 0.0 && FadeOutStart < 0.0)
			{
				ExpireStart = FPlatformTime::Seconds();
			}
		}

		/** Moves the item along its expiry; true once it is gone. */
		bool Advance(double Now)
		{
			if (FadeOutStart < 0.0 && ExpireStart >= 0.0 && Now >= ExpireStart + Info.ExpireDuration)
			{
				// The fade is dated from the moment of expiry, not from this call, so rare ticks
				// do not lengthen it. With expiry started at 10, a duration of 5 and a fade of 1,
				// the fade starts at 15 and the item is gone at 16; a first call at 20 does both
				// steps at once.
				FadeOutStart = ExpireStart + Info.ExpireDuration;
			}
			if (FadeOutStart >= 0.0 && Now >= FadeOutStart + Info.FadeOutDuration)
			{
				bGone = true;
			}
			return bGone;
		}

		FNotificationInfo Info;
		ECompletionState State = CS_None;
		double ExpireStart = -1.0;
		double FadeOutStart = -1.0;
		bool bGone = false;
		TSharedPtr<SHorizontalBox> ButtonRow;
	};

	SNotificationItemImpl& Impl(const TSharedRef<SNotificationItem>& Item)
	{
		// The cast is unchecked, so the item must be one that AddNotification made.
		return static_cast<SNotificationItemImpl&>(Item.Get());
	}
}

FSlateNotificationManager& FSlateNotificationManager::Get()
{
	static FSlateNotificationManager Instance;
	return Instance;
}

TSharedPtr<SNotificationItem> FSlateNotificationManager::AddNotification(const FNotificationInfo& Info)
{
	using namespace Tesku::Private::Notifications;
	// Callers have to expect null when notifications are off or no application is running.
	if (!bAllowNotifications || !FSlateApplication::IsInitialized())
	{
		return nullptr;
	}
	if (!TickerHandle.IsValid())
	{
		// Expiry is checked as the engine loop (and the application's tick) runs the core ticker.
		TickerHandle = FTSTicker::GetCoreTicker().AddTicker(FTickerDelegate::CreateLambda([this](float)
		{
			// Returning true after this keeps the callback registered. TickerHandle stays valid,
			// so later notifications do not add another one.
			Tick();
			return true;
		}));
	}
	TSharedRef<SNotificationItemImpl> Item = MakeShared<SNotificationItemImpl>(Info);
	Item->Build();
	// Other items stay until their owner calls ExpireAndFadeout or Fadeout.
	if (Info.bFireAndForget)
	{
		Item->ExpireAndFadeout();
	}
	Active.Add(Item);
	Everything.Add(Item);
	return Item;
}

TArray<TSharedRef<SNotificationItem>> FSlateNotificationManager::GetNotifications() const
{
	return Active;
}

void FSlateNotificationManager::Tick()
{
	const double Now = FPlatformTime::Seconds();
	// The predicate moves each item along as it tests it, with one time for the whole pass. Items
	// leave Active here but stay in Everything.
	Active.RemoveAll([Now](const TSharedRef<SNotificationItem>& Item) { return Tesku::Private::Notifications::Impl(Item).Advance(Now); });
}

void FSlateNotificationManager::ResetForTesting()
{
	Active.Empty();
	Everything.Empty();
	bAllowNotifications = true;
}

const FNotificationInfo& FNotificationItemTesting::GetInfo(const TSharedRef<SNotificationItem>& Item)
{
	return Tesku::Private::Notifications::Impl(Item).Info;
}

FText FNotificationItemTesting::GetText(const TSharedRef<SNotificationItem>& Item)
{
	return Tesku::Private::Notifications::Impl(Item).Info.Text.Get(FText::GetEmpty());
}

bool FNotificationItemTesting::IsFadingOut(const TSharedRef<SNotificationItem>& Item)
{
	// Advancing first makes the answer right for this moment, even if the ticker has not run since
	// the fade was due.
	Tesku::Private::Notifications::Impl(Item).Advance(FPlatformTime::Seconds());
	return Tesku::Private::Notifications::Impl(Item).FadeOutStart >= 0.0;
}

bool FNotificationItemTesting::IsGone(const TSharedRef<SNotificationItem>& Item)
{
	return Tesku::Private::Notifications::Impl(Item).Advance(FPlatformTime::Seconds());
}

TArray<TSharedRef<SWidget>> FNotificationItemTesting::GetButtons(const TSharedRef<SNotificationItem>& Item)
{
	TArray<TSharedRef<SWidget>> Buttons;
	const TSharedPtr<SHorizontalBox>& Row = Tesku::Private::Notifications::Impl(Item).ButtonRow;
	if (Row.IsValid())
	{
		// Hidden buttons are included, so an index here matches the one in ButtonDetails.
		for (int32 Index = 0; Index < Row->GetChildren()->Num(); ++Index)
		{
			Buttons.Add(Row->GetChildren()->GetChildAt(Index));
		}
	}
	return Buttons;
}
