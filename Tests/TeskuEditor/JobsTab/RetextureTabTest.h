// The Retexture page's fixture: the looks fixture's project and headless editor, a Slate application
// with the style set, the commands the page runs registered for real behind an interceptor that logs
// every call, answers retexture_state with the state a test scripts and every other command with an
// empty success (or the refusal a test scripts); notifications and log lines captured; the page in a
// 420 px window.
#pragma once

#include <string>
#include <vector>
#include "Commands/TeskuAccountState.h"
#include "Commands/TeskuCommandRegistry.h"
#include "Commands/TeskuCoreCommands.h"
#include "Dom/JsonObject.h"
#include "Framework/Application/SlateApplication.h"
#include "Framework/Testing/SlateTesting.h"
#include "Jobs/TeskuJob.h"
#include "Jobs/TeskuJobContext.h"
#include "Jobs/TeskuJobManager.h"
#include "Looks/LooksTestSupport.h"
#include "Misc/ScopeLock.h"
#include "Services/TeskuRunQueue.h"
#include "Support/TeskuToolCalls.h"
#include "TeskuEditorCommands.h"
#include "TeskuError.h"
#include "Testing/LogCapture.h"
#include "Texture/TeskuTextureJobs.h"
#include "Texture/TeskuTextureState.h"
#include "Thumbnails/TeskuThumbnailCache.h"
#include "UI/Kit/TeskuStyle.h"
#include "UI/Kit/TeskuUiNotify.h"
#include "UI/Kit/TeskuUiTags.h"
#include "UI/Retexture/STeskuRetexture.h"
#include "Widgets/SWindow.h"

class FRetextureTabTest : public FLooksTest, public FTeskuToolCalls
{
protected:
	using FTeskuToolCalls::Run;

	void SetUp() override
	{
		FLooksTest::SetUp();
		FSlateApplication::Create();
		FTeskuStyle::Create();
		FTeskuTextureState::Shutdown();
		FTeskuRunQueue::Get().Reset();
		SetPrices(nullptr, nullptr);
		SetBalance(-1);
		FTeskuCommandRegistry::Get().Reset();
		FTeskuCoreCommands::RegisterAll();
		FTeskuEditorCommands::RegisterGenerate();
		FTeskuEditorCommands::RegisterLibrary();
		FTeskuEditorCommands::RegisterTexture();
		FTeskuEditorCommands::RegisterLooks();
		FTeskuEditorCommands::RegisterControl();
		ASSERT_TRUE(FTeskuJobManager::Get().List(true).IsEmpty()) << "an earlier test left a job running";
		TeskuUi::NotifyHook = [this](const FText& Text, ETeskuNotifyKind Kind, const TArray<FTeskuNotifyButton>&)
		{
			Notes.push_back(Utf8(Text.ToString()) + (Kind == ETeskuNotifyKind::Failure ? " (failure)" : ""));
		};
		Intercept();
		Log = MakeUnique<FLogCapture>();
	}

	void TearDown() override
	{
		Log.Reset();
		ClosePage();
		FTeskuCommandRegistry::Get().SetInterceptor(nullptr);
		TeskuUi::NotifyHook = nullptr;
		DrainJobs();
		FTeskuRunQueue::Get().Reset();
		FTeskuCommandRegistry::Get().Reset();
		FTeskuThumbnailCache::Get().Reset();
		FTeskuTextureState::Shutdown();
		SetPrices(nullptr, nullptr);
		SetBalance(-1);
		FTeskuStyle::Shutdown();
		FSlateApplication::Shutdown();
		FLooksTest::TearDown();
	}

	/** Logs every call; retexture_state gets the scripted state (a failure without one), a scripted
	 *  refusal its error, and every other command an empty success. */
	void Intercept()
	{
		FTeskuCommandRegistry::Get().SetInterceptor([this](FName Name, const TSharedPtr<FJsonObject>& Params, FTeskuCommandResult& OutAnswer)
		{
			Calls.push_back(Utf8(Name.ToString()) + " " + JsonText(Params));
			if (const FString* Refusal = Refusals.Find(Name.ToString()))
			{
				OutAnswer = MakeError(FTeskuError::Service(*Refusal, TEXT("refused")));
				return true;
			}
			if (Name == FName(TEXT("retexture_state")))
			{
				if (State.IsValid()) { OutAnswer = MakeValue(State); }
				else { OutAnswer = MakeError(FTeskuError::Internal(TEXT("no state scripted"))); }
				return true;
			}
			OutAnswer = MakeValue(MakeShared<FJsonObject>());
			return true;
		});
	}

	/** What the next retexture_state answers (JSON text of its result). */
	void ScriptState(const std::string& Text) { State = Json(Text); }

	static void SetBalance(int64 Balance)
	{
		FTeskuAccountState& Account = FTeskuAccountState::Get();
		FScopeLock Lock(&Account.Lock);
		if (Balance < 0)
		{
			Account.Credits.Reset();
			return;
		}
		Account.Credits = MakeShared<FJsonObject>();
		Account.Credits->SetNumberField(TEXT("total_credits"), (double)Balance);
	}

	/** The account's and the studio's execution costs (JSON text of the "execution_costs" object). */
	static void SetPrices(const char* AccountCosts, const char* StudioCosts)
	{
		FTeskuAccountState& Account = FTeskuAccountState::Get();
		FScopeLock Lock(&Account.Lock);
		Account.Pricing = AccountCosts ? Json(std::string(R"({"execution_costs":)") + AccountCosts + "}") : nullptr;
		Account.StudioPricing = StudioCosts ? Json(std::string(R"({"execution_costs":)") + StudioCosts + "}") : nullptr;
	}

	/** A new page, laid out in its window. */
	TSharedRef<STeskuRetexture> NewPage()
	{
		ClosePage();
		Page = SNew(STeskuRetexture);
		Window = FSlateApplication::Get().AddWindow(SNew(SWindow).ClientSize(FVector2D(420.0, 3000.0)).ScreenPosition(FVector2D(0.0, 0.0))[Page.ToSharedRef()]);
		Layout();
		return Page.ToSharedRef();
	}

	void ClosePage()
	{
		if (Window.IsValid()) { FSlateApplication::Get().DestroyWindowImmediately(Window.ToSharedRef()); }
		Window.Reset();
		Page.Reset();
	}

	static void Layout() { FSlateTesting::PumpFrames(2); }

	TSharedPtr<SWidget> Find(const FString& Id) const { return TeskuUi::FindTagged(Page.ToSharedRef(), Id); }

	/** Clicks the control and answers whether the click went through. */
	bool Press(const FString& Id)
	{
		Layout();
		const TSharedPtr<SWidget> Control = Find(Id);
		if (!Control.IsValid()) { ADD_FAILURE() << "no control " << Utf8(Id); return false; }
		const bool bClicked = FSlateTesting::Click(Control.ToSharedRef());
		EXPECT_TRUE(bClicked) << Utf8(Id) << ": " << Utf8(FSlateTesting::GetLastRefusal());
		return bClicked;
	}

	/** Replaces a text box's text as a person would: select all, delete, type. */
	bool Retype(const FString& Id, const FString& Text)
	{
		Layout();
		const TSharedPtr<SWidget> Box = Find(Id);
		if (!Box.IsValid()) { ADD_FAILURE() << "no control " << Utf8(Id); return false; }
		const bool bTyped = FSlateTesting::PressKey(Box.ToSharedRef(), EKeys::A, FModifierKeysState(false, true, false))
			&& FSlateTesting::PressKey(Box.ToSharedRef(), EKeys::BackSpace) && FSlateTesting::TypeText(Box.ToSharedRef(), Text);
		EXPECT_TRUE(bTyped) << Utf8(Id) << ": " << Utf8(FSlateTesting::GetLastRefusal());
		return bTyped;
	}

	/** The tagged control's visible or enabled state as the kit reports it. */
	bool Shows(const FString& Id) const { return StateOf(Id, false); }
	bool Enabled(const FString& Id) const { return StateOf(Id, true); }

	bool StateOf(const FString& Id, bool bEnabledState) const
	{
		for (const FTeskuTaggedWidget& Each : TeskuUi::CollectTagged(Page.ToSharedRef(), Id))
		{
			if (Each.Id == Id) { return bEnabledState ? Each.bEnabled : Each.bVisible; }
		}
		ADD_FAILURE() << "no control " << Utf8(Id);
		return false;
	}

	int32 CallsOf(const std::string& Name) const
	{
		int32 Count = 0;
		for (const std::string& Call : Calls) { Count += Call.rfind(Name + " ", 0) == 0 ? 1 : 0; }
		return Count;
	}

	/** The calls other than the page's reads of the state, in order. */
	std::vector<std::string> Presses() const
	{
		std::vector<std::string> Out;
		for (const std::string& Call : Calls)
		{
			if (Call.rfind("retexture_state ", 0) != 0) { Out.push_back(Call); }
		}
		return Out;
	}

	/** A job under the retexture key that runs until it is cancelled, showing the message. */
	static TSharedRef<FTeskuJob> RunningRetexture(const TCHAR* Message = TEXT("Retexturing..."))
	{
		const TSharedRef<FTeskuJob> Job = HoldKey(FName(TeskuTexture::RetextureBusyKey()), TEXT("A Retexture run is in progress."), TEXT("retexture"));
		Job->SetMessage(Message);
		return Job;
	}

	/** A retexture run waiting in the run queue; it never starts (its starter answers busy). */
	static void QueueRetexture()
	{
		FTeskuQueuedRun Queued;
		Queued.Kind = TEXT("retexture");
		Queued.BusyKey = FName(TeskuTexture::RetextureBusyKey());
		Queued.Label = TEXT("Crate");
		Queued.Starter = []() -> TValueOrError<TSharedRef<FTeskuJob>, FTeskuError> { return MakeError(FTeskuError::Busy(TEXT("waiting"))); };
		EXPECT_TRUE(FTeskuRunQueue::Get().Add(MoveTemp(Queued)).HasValue());
	}

	TSharedPtr<STeskuRetexture> Page;
	TSharedPtr<SWindow> Window;
	TSharedPtr<FJsonObject> State;
	std::vector<std::string> Calls;
	std::vector<std::string> Notes;
	TMap<FString, FString> Refusals;
	TUniquePtr<FLogCapture> Log;
};
