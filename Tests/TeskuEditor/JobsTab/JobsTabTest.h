// The Jobs tab's fixture: a Slate application with the style set, the commands the tab runs (job,
// queue and batch commands, registered for real), a log of every command the registry is asked to
// run, batch_list answers the test scripts, notifications and log lines captured, and the tab in a
// 420 px window.
#pragma once

#include <string>
#include <vector>
#include "Commands/TeskuCommandRegistry.h"
#include "Commands/TeskuCoreCommands.h"
#include "Dom/JsonObject.h"
#include "Framework/Application/SlateApplication.h"
#include "Framework/Testing/SlateTesting.h"
#include "HAL/Event.h"
#include "Jobs/TeskuJob.h"
#include "Jobs/TeskuJobContext.h"
#include "Jobs/TeskuJobManager.h"
#include "Batch/TeskuBatches.h"
#include "Services/TeskuRunQueue.h"
#include "Support/TeskuToolCalls.h"
#include "TempFolder.h"
#include "TeskuEditorCommands.h"
#include "TeskuError.h"
#include "Testing/ClockTesting.h"
#include "Testing/EngineLoopTesting.h"
#include "Testing/LogCapture.h"
#include "UI/Jobs/STeskuBatches.h"
#include "UI/Kit/TeskuStyle.h"
#include "Thumbnails/TeskuThumbnailCache.h"
#include "UI/Kit/TeskuUiNotify.h"
#include "UI/Kit/TeskuUiTags.h"
#include "Widgets/SBoxPanel.h"
#include "Widgets/SWindow.h"
#include "Widgets/Text/STextBlock.h"

class FJobsTabTest : public testing::Test, public FTeskuToolCalls
{
protected:
	using FTeskuToolCalls::Run;

	struct FCall
	{
		std::string Name;
		std::string Params;
	};

	struct FNote
	{
		std::string Text;
		ETeskuNotifyKind Kind;
	};

	void SetUp() override
	{
		FSlateApplication::Create();
		FTeskuStyle::Create();
		FTeskuCommandRegistry::Get().Reset();
		FTeskuCoreCommands::RegisterAll();
		FTeskuEditorCommands::RegisterGenerate();
		FTeskuEditorCommands::RegisterBatches();
		FTeskuRunQueue::Get().Reset();
		// Batch commands that make an engine make it over a folder of the test's own.
		FTeskuBatches::Get().FolderOverride = Folder.Path() + TEXT("/batches");
		ASSERT_TRUE(FTeskuJobManager::Get().List(true).IsEmpty()) << "an earlier test left a job running";
		TeskuUi::NotifyHook = [this](const FText& Text, ETeskuNotifyKind Kind, const TArray<FTeskuNotifyButton>&) { Notes.push_back({Utf8(Text.ToString()), Kind}); };
		Intercept();
		Log = MakeUnique<FLogCapture>();
	}

	void TearDown() override
	{
		Log.Reset();
		CloseWindow();
		Tab.Reset();
		FTeskuCommandRegistry::Get().SetInterceptor(nullptr);
		TeskuUi::NotifyHook = nullptr;
		for (const TPair<FString, TSharedRef<FEventRef>>& Gate : Gates) { (*Gate.Value)->Trigger(); }
		DrainJobs();
		Gates.Empty();
		FTeskuRunQueue::Get().Reset();
		FTeskuBatches::Get().StopAndWait();
		FTeskuBatches::Get().FolderOverride.Empty();
		FTeskuCommandRegistry::Get().Reset();
		FTeskuThumbnailCache::Get().Reset();
		FTeskuStyle::Shutdown();
		FSlateApplication::Shutdown();
	}

	/** Logs every command call and answers batch_list when a test scripted it. */
	void Intercept()
	{
		FTeskuCommandRegistry::Get().SetInterceptor([this](FName Name, const TSharedPtr<FJsonObject>& Params, FTeskuCommandResult& OutAnswer)
		{
			Calls.push_back({Utf8(Name.ToString()), JsonText(Params)});
			if (Name == FName(TEXT("batch_list")) && BatchListAnswer)
			{
				OutAnswer = BatchListAnswer();
				return true;
			}
			return false;
		});
	}

	/** batch_list answers these summaries (JSON text of the "batches" array). */
	void ScriptBatches(const std::string& BatchesArray)
	{
		const TSharedPtr<FJsonObject> Result = Json("{\"batches\": " + BatchesArray + ", \"restarting\": false}");
		BatchListAnswer = [Result]() -> FTeskuCommandResult { return MakeValue(Result); };
	}

	/** A new tab, laid out in its window. */
	TSharedRef<STeskuBatches> NewTab()
	{
		CloseWindow();
		Tab = SNew(STeskuBatches);
		// Shown, so the application's frames tick its timer.
		Window = FSlateApplication::Get().AddWindow(SNew(SWindow).ClientSize(FVector2D(420.0, 3000.0)).ScreenPosition(FVector2D(0.0, 0.0))[Tab.ToSharedRef()]);
		Layout();
		return Tab.ToSharedRef();
	}

	void CloseWindow()
	{
		if (Window.IsValid()) { FSlateApplication::Get().DestroyWindowImmediately(Window.ToSharedRef()); }
		Window.Reset();
	}

	/** The texts from the first one that starts so, on. */
	static std::vector<std::string> From(const std::vector<std::string>& Texts, const std::string& Start)
	{
		for (size_t Index = 0; Index < Texts.size(); ++Index)
		{
			if (Texts[Index].rfind(Start, 0) == 0) { return std::vector<std::string>(Texts.begin() + Index, Texts.end()); }
		}
		return {};
	}

	void Layout() const
	{
		// Wrapped text takes its width from the first pass.
		FSlateApplication::Get().ArrangeWindow(Window.ToSharedRef());
		FSlateApplication::Get().ArrangeWindow(Window.ToSharedRef());
	}

	/** Half a second of the clock and one frame of the application: one look of the refresh timer. */
	void NextRefresh() const
	{
		UE::Testing::AdvanceMonotonicClock(STeskuBatches::RefreshPeriod);
		FSlateApplication::Get().Tick();
		Layout();
	}

	int32 CallsOf(const char* Name) const
	{
		int32 Count = 0;
		for (const FCall& Call : Calls) { Count += Call.Name == Name ? 1 : 0; }
		return Count;
	}

	/** The calls other than the tab's own listing, in order. */
	std::vector<std::string> Presses() const
	{
		std::vector<std::string> Out;
		for (const FCall& Call : Calls)
		{
			if (Call.Name != "batch_list") { Out.push_back(Call.Name + " " + Call.Params); }
		}
		return Out;
	}

	/** Every text block's text under the widget, in tree order. */
	static std::vector<std::string> Texts(const TSharedRef<SWidget>& Root)
	{
		std::vector<std::string> Out;
		for (const TSharedRef<SWidget>& Text : FSlateTesting::FindAllByType(Root, TEXT("STextBlock")))
		{
			Out.push_back(Utf8(StaticCastSharedRef<STextBlock>(Text)->GetText().ToString()));
		}
		return Out;
	}

	/** The texts that draw (the widget and all its ancestors visible). */
	static std::vector<std::string> ShownTexts(const TSharedRef<SWidget>& Root)
	{
		std::vector<std::string> Out;
		for (const TSharedRef<SWidget>& Text : FSlateTesting::FindAllByType(Root, TEXT("STextBlock")))
		{
			if (Shows(Text)) { Out.push_back(Utf8(StaticCastSharedRef<STextBlock>(Text)->GetText().ToString())); }
		}
		return Out;
	}

	static bool Shows(const TSharedPtr<SWidget>& Widget)
	{
		for (TSharedPtr<SWidget> At = Widget; At.IsValid(); At = At->GetParentWidget())
		{
			if (!At->GetVisibility().IsVisible()) { return false; }
		}
		return Widget.IsValid();
	}

	TSharedPtr<SWidget> Find(const FString& Id) const { return TeskuUi::FindTagged(Window.ToSharedRef(), Id); }

	/** Clicks the control and answers whether the click went through. */
	bool Press(const FString& Id)
	{
		const TSharedPtr<SWidget> Control = Find(Id);
		if (!Control.IsValid()) { ADD_FAILURE() << "no control " << Utf8(Id); return false; }
		const bool bClicked = FSlateTesting::Click(Control.ToSharedRef());
		EXPECT_TRUE(bClicked) << Utf8(Id) << ": " << Utf8(FSlateTesting::GetLastRefusal());
		Layout();
		return bClicked;
	}

	/** The first ancestor of a tagged control whose type starts so: the card a button sits on. */
	TSharedPtr<SWidget> CardOf(const FString& Id, const TCHAR* Type = TEXT("SBorder")) const
	{
		for (TSharedPtr<SWidget> At = Find(Id); At.IsValid(); At = At->GetParentWidget())
		{
			if (At->GetTypeAsString().StartsWith(Type)) { return At; }
		}
		return nullptr;
	}

	/** A job that has ended with this result (or, given an error message, failed). */
	static TSharedRef<FTeskuJob> EndedJob(const TCHAR* Kind, const std::string& Result = "{}", const TCHAR* Error = nullptr, const TCHAR* Message = nullptr)
	{
		const TSharedPtr<FJsonObject> Object = Json(Result);
		const FString ErrorText = Error ? Error : TEXT("");
		const FString MessageText = Message ? Message : TEXT("");
		TValueOrError<TSharedRef<FTeskuJob>, FTeskuError> Started = FTeskuJobManager::Get().Start(Kind, nullptr, NAME_None, FString(), FString(),
			[Object, ErrorText, MessageText](FTeskuJobContext& Context) -> TValueOrError<TSharedPtr<FJsonObject>, FTeskuError>
			{
				if (!MessageText.IsEmpty()) { Context.MutableJob().SetMessage(MessageText); }
				if (!ErrorText.IsEmpty()) { return MakeError(FTeskuError::Internal(ErrorText)); }
				return MakeValue(Object);
			});
		check(Started.HasValue());
		const TSharedRef<FTeskuJob> Job = Started.GetValue();
		EXPECT_TRUE(UE::Testing::PumpUntil([Job]() { return Job->bFinalized.load(); }, 30.0)) << Utf8(Job->Kind);
		return Job;
	}

	/** A job that runs until the test releases it; a cancel only raises its flag. */
	TSharedRef<FTeskuJob> GatedJob(const TCHAR* Kind)
	{
		const TSharedRef<FEventRef> Gate = MakeShared<FEventRef>(EEventMode::ManualReset);
		TValueOrError<TSharedRef<FTeskuJob>, FTeskuError> Started = FTeskuJobManager::Get().Start(Kind, nullptr, NAME_None, FString(), FString(),
			[Gate](FTeskuJobContext&) -> TValueOrError<TSharedPtr<FJsonObject>, FTeskuError>
			{
				(*Gate)->Wait();
				return MakeValue(MakeShared<FJsonObject>());
			});
		check(Started.HasValue());
		Gates.Add(Started.GetValue()->Id, Gate);
		return Started.GetValue();
	}

	/** Lets a gated job end and waits until it has. */
	void Release(const TSharedRef<FTeskuJob>& Job)
	{
		(*Gates.FindChecked(Job->Id))->Trigger();
		EXPECT_TRUE(UE::Testing::PumpUntil([Job]() { return Job->bFinalized.load(); }, 30.0));
	}

	/** A run waiting under the key, started by nothing (its starter keeps it waiting). */
	static FString QueueRun(const TCHAR* Key, const TCHAR* Label, int32 Credits = -1, const TCHAR* Detail = TEXT(""))
	{
		FTeskuQueuedRun Run;
		Run.Kind = TEXT("create_3d_asset");
		Run.BusyKey = FName(Key);
		Run.Label = Label;
		Run.Detail = Detail;
		Run.Credits = Credits;
		Run.Starter = []() -> TValueOrError<TSharedRef<FTeskuJob>, FTeskuError> { return MakeError(FTeskuError::Busy(TEXT("waiting"))); };
		TValueOrError<FTeskuQueuedRun, FTeskuError> Added = FTeskuRunQueue::Get().Add(MoveTemp(Run));
		check(Added.HasValue());
		return Added.GetValue().Id;
	}

	/** A run whose start fails when its turn comes, so the queue lists it as dropped. */
	static void DropRun(const TCHAR* Label, const TCHAR* Reason)
	{
		FTeskuQueuedRun Run;
		Run.Kind = TEXT("retexture");
		Run.BusyKey = FName(TEXT("dropping"));
		Run.Label = Label;
		const FString Why = Reason;
		Run.Starter = [Why]() -> TValueOrError<TSharedRef<FTeskuJob>, FTeskuError> { return MakeError(FTeskuError::Service(Why, TEXT("target_gone"))); };
		check(FTeskuRunQueue::Get().Add(MoveTemp(Run)).HasValue());
		FTeskuRunQueue::Get().Pump();
	}

	FTempFolder Folder;
	TSharedPtr<STeskuBatches> Tab;
	TSharedPtr<SWindow> Window;
	std::vector<FCall> Calls;
	std::vector<FNote> Notes;
	TFunction<FTeskuCommandResult()> BatchListAnswer;
	TUniquePtr<FLogCapture> Log;
	TMap<FString, TSharedRef<FEventRef>> Gates;
};
