// The fixture of the Create tab suites: the generate tools over the fake studio with a test key, a
// Slate application with the plug-in's style, the page in a window of the main panel's width, and
// helpers that find its controls by id, record what its presses send, and set up the states the
// page reads (save target, chosen image and candidates, prices, balance, busy keys, queued runs).
#pragma once

#include <string>
#include <vector>
#include "Generate/GenerateToolTest.h"

#include "Commands/TeskuAccountState.h"
#include "Commands/TeskuCommandBuilder.h"
#include "Commands/TeskuOpenTabTool.h"
#include "Framework/Application/SlateApplication.h"
#include "Framework/Testing/SlateTesting.h"
#include "Misc/ScopeLock.h"
#include "Studio/FakeStudio.h"
#include "UI/Create/STeskuCreate.h"
#include "UI/Kit/TeskuStyle.h"
#include "UI/Kit/TeskuUiNotify.h"
#include "UI/Kit/TeskuUiTags.h"
#include "Widgets/Input/SMultiLineEditableTextBox.h"
#include "Widgets/Layout/SScrollBox.h"
#include "Widgets/SWindow.h"

class FCreateTabTest : public FGenerateToolTest
{
public:
	/** One command a press sent, as the registry saw it. */
	struct FSent
	{
		std::string Name;
		std::string Params;
	};

	void SetUp() override
	{
		FGenerateToolTest::SetUp();
		FSlateApplication::Create();
		FTeskuStyle::Create();
		// The page brings tabs forward through this command; headless, it answers that no tab opened.
		FTeskuCommandBuilder(TEXT("open_tesku_tab"))
			.Group(TEXT("unreal.editor"))
			.Desc(TEXT("Open the Tesku tab."))
			.Params(Json(R"({"type":"object","properties":{"tab":{"type":"string"}}})"))
			.Handler(&TeskuOpenTabTool::OpenTeskuTab)
			.Register();
		FTeskuEditorCommands::RegisterLibrary();
		// Both sections open, so their controls can be pressed; tests of the stored state set their own.
		UTeskuProjectUserState::Get()->bCreateImageOpen = true;
		UTeskuProjectUserState::Get()->bCreateMintOpen = true;
		TeskuUi::NotifyHook = [this](const FText& Text, ETeskuNotifyKind Kind, const TArray<FTeskuNotifyButton>&)
		{
			Notified.push_back(Utf8(Text.ToString()));
		};
		SetPrices(TOptional<double>(), TOptional<double>());
		SetBalance(-1);
	}

	void TearDown() override
	{
		FTeskuCommandRegistry::Get().SetInterceptor(nullptr);
		Page.Reset();
		if (Window.IsValid()) { FSlateApplication::Get().DestroyWindowImmediately(Window.ToSharedRef()); }
		Window.Reset();
		TeskuUi::NotifyHook = nullptr;
		TeskuUi::ConfirmHook = nullptr;
		STeskuCreate::ImagePickerOverride = nullptr;
		SetPrices(TOptional<double>(), TOptional<double>());
		SetBalance(-1);
		FGenerateToolTest::TearDown();
		FTeskuStyle::Shutdown();
		FSlateApplication::Shutdown();
	}

	/** A new page in a scroll box of a window, laid out. What its construction sent is forgotten
	 *  unless kept. */
	TSharedRef<STeskuCreate> Open(float Width = 420.0f, bool bKeepSent = false)
	{
		if (Window.IsValid()) { FSlateApplication::Get().DestroyWindowImmediately(Window.ToSharedRef()); }
		Page = SNew(STeskuCreate);
		Window = SNew(SWindow).ClientSize(FVector2D(Width, 1600.0)).ScreenPosition(FVector2D(0.0, 0.0))
			[SNew(SScrollBox) + SScrollBox::Slot().Padding(10.0f)[Page.ToSharedRef()]];
		FSlateApplication::Get().AddWindow(Window.ToSharedRef());
		Layout();
		if (!bKeepSent) { Sent.clear(); }
		return Page.ToSharedRef();
	}

	/** Two passes: wrapped text takes its width from the first. */
	void Layout() const
	{
		FSlateApplication::Get().ArrangeWindow(Window.ToSharedRef());
		FSlateApplication::Get().ArrangeWindow(Window.ToSharedRef());
	}

	TSharedPtr<SWidget> Find(const FString& Id) const { return TeskuUi::FindTagged(Page.ToSharedRef(), Id); }

	/** The tagged widget with the state its ancestors give it. */
	FTeskuTaggedWidget Tagged(const FString& Id) const
	{
		for (const FTeskuTaggedWidget& Found : TeskuUi::CollectTagged(Page.ToSharedRef(), Id))
		{
			if (Found.Id == Id && Found.Id.Equals(Id, ESearchCase::CaseSensitive)) { return Found; }
		}
		ADD_FAILURE() << "no control " << Utf8(Id);
		return FTeskuTaggedWidget(SNullWidget::NullWidget, Id, false, false, {});
	}
	bool IsEnabled(const FString& Id) const { return Tagged(Id).bEnabled; }
	bool IsShown(const FString& Id) const { return Tagged(Id).bVisible; }
	std::string Tooltip(const FString& Id) const
	{
		const TSharedPtr<SWidget> Widget = Find(Id);
		return Widget.IsValid() ? Utf8(Widget->GetToolTipText().ToString()) : std::string();
	}
	/** Clicks the control; the reason when it could not be clicked. */
	bool Click(const FString& Id)
	{
		const TSharedPtr<SWidget> Widget = Find(Id);
		if (!Widget.IsValid()) { return false; }
		const bool bClicked = FSlateTesting::Click(Widget.ToSharedRef());
		if (!bClicked) { Refusal = Utf8(FSlateTesting::GetLastRefusal()); }
		return bClicked;
	}

	/** From now on every command is recorded and answered by Answer (an empty result by default). */
	void Record(TFunction<FTeskuCommandResult(const std::string& Name)> Answer = nullptr)
	{
		Sent.clear();
		FTeskuCommandRegistry::Get().SetInterceptor([this, Answer](FName Name, const TSharedPtr<FJsonObject>& Params, FTeskuCommandResult& OutAnswer)
		{
			Sent.push_back({Utf8(Name.ToString()), JsonText(Params)});
			OutAnswer = Answer ? Answer(Utf8(Name.ToString())) : FTeskuCommandResult(MakeValue(MakeShared<FJsonObject>()));
			return true;
		});
	}
	void StopRecording() { FTeskuCommandRegistry::Get().SetInterceptor(nullptr); }
	std::vector<std::string> SentText() const
	{
		std::vector<std::string> Lines;
		for (const FSent& One : Sent) { Lines.push_back(One.Name + " " + One.Params); }
		return Lines;
	}

	static FTeskuCommandResult Failing(const TCHAR* Message)
	{
		return MakeError(FTeskuError::Service(Message, TEXT("test_failure")));
	}
	static FTeskuCommandResult Answering(const std::string& Result) { return MakeValue(Json(Result)); }

	// The states the page reads.

	static void SaveToDefault(bool bDefault)
	{
		UTeskuProjectUserState::Get()->bSaveToDefault = bDefault;
		FTeskuGenerateService::Get().OnChanged.Broadcast();
	}

	/** The image price in the studio list and the PBR price of a Create (null: not loaded). */
	static void SetPrices(TOptional<double> ImagePrice, TOptional<double> MeshPrice, double PbrPrice = 0.0)
	{
		FTeskuAccountState& Account = FTeskuAccountState::Get();
		FScopeLock Lock(&Account.Lock);
		if (!ImagePrice.IsSet() && !MeshPrice.IsSet())
		{
			Account.StudioPricing.Reset();
			Account.Pricing.Reset();
			return;
		}
		std::string Studio = "{\"execution_costs\":{";
		if (ImagePrice.IsSet()) { Studio += "\"image_generation\":" + std::to_string(*ImagePrice); }
		Studio += "}";
		if (MeshPrice.IsSet())
		{
			const std::string Price = std::to_string(*MeshPrice);
			Studio += ",\"generation_3d_costs\":[{\"model\":\"hunyuan_3d_3_1\",\"default_credit_cost\":" + Price + ",\"custom_polygon_credit_cost\":" + Price + "}]";
		}
		Studio += "}";
		Account.StudioPricing = Json(Studio);
		Account.Pricing = Json("{\"execution_costs\":{\"mesh_to_pbr\":" + std::to_string(PbrPrice) + "}}");
	}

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

	/** A generate.json with these candidates (files written under the project), the chosen one by
	 *  index (-1: none); Source is the chosen image's kind ("image-generation" or "image"). */
	void UseCandidates(const std::string& Prompt, const std::vector<std::string>& Prompts, int Chosen, const std::string& Source = "image-generation",
		const std::string& Label = "")
	{
		std::string Candidates;
		for (size_t Index = 0; Index < Prompts.size(); ++Index)
		{
			const std::string Path = WriteFile(("cand" + std::to_string(Index) + ".png").c_str(), "png");
			Candidates += std::string(Index ? "," : "") + "{\"node_id\":\"n" + std::to_string(Index) + "\",\"image_asset_id\":\"img-" + std::to_string(Index)
				+ "\",\"image_path\":\"" + Path + "\",\"label\":\"Label " + std::to_string(Index) + "\",\"prompt\":\"" + Prompts[Index] + "\",\"row\":0}";
		}
		std::string Held;
		if (Chosen >= 0)
		{
			const std::string Index = std::to_string(Chosen);
			Held = ",\"image_asset_id\":\"img-" + Index + "\",\"image_path\":\"" + Utf8(Project.Path()) + "/Files/cand" + Index + ".png\",\"image_label\":\""
				+ Label + "\",\"source_kind\":\"" + Source + "\",\"source_prompt\":\"" + Prompts[Chosen] + "\"";
		}
		// The state's reset forgets the save target: it is the test's to keep.
		UTeskuProjectUserState* UserState = UTeskuProjectUserState::Get();
		const bool bSaveToDefault = UserState->bSaveToDefault;
		const FString SaveToProjectId = UserState->SaveToProjectId;
		UseGenerateState("{\"version\":1,\"prompt\":\"" + Prompt + "\",\"candidates\":[" + Candidates + "]" + Held + "}");
		UserState->bSaveToDefault = bSaveToDefault;
		UserState->SaveToProjectId = SaveToProjectId;
		FTeskuGenerateService::Get().OnChanged.Broadcast();
	}

	/** A run waiting under the Create key. */
	static void QueueCreate()
	{
		FTeskuQueuedRun Run;
		Run.Kind = TEXT("create_3d_asset");
		Run.BusyKey = FTeskuGenerateService::BusyKey();
		Run.Label = TEXT("Create");
		// Busy keeps it waiting whenever the line moves.
		Run.Starter = []() -> TValueOrError<TSharedRef<FTeskuJob>, FTeskuError> { return MakeError(FTeskuError::Busy(TEXT("Held by a test."))); };
		EXPECT_TRUE(FTeskuRunQueue::Get().Add(MoveTemp(Run)).HasValue());
	}

	FFakeStudio Studio{Service};
	TSharedPtr<STeskuCreate> Page;
	TSharedPtr<SWindow> Window;
	std::vector<FSent> Sent;
	std::vector<std::string> Notified;
	std::string Refusal;
};
