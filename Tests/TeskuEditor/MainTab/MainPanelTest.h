// The fixture of the main tab's suites: an editor with an interface and the module started, a
// main panel in a window of its own laid out like a narrow dock, and the helpers that find,
// press and read its controls by their ids.
#pragma once

#include <cstdlib>
#include <string>
#include "Commands/TeskuAccountState.h"
#include "CoreGlobals.h"
#include "Support/HttpTestClient.h"
#include "Server/TeskuServers.h"
#include "Framework/Application/SlateApplication.h"
#include "Framework/Testing/SlateTesting.h"
#include "Misc/ScopeLock.h"
#include "Module/EditorModuleTest.h"
#include "Support/TeskuToolCalls.h"
#include "UI/Main/STeskuPanel.h"
#include "UI/Kit/TeskuUiNotify.h"
#include "UI/Kit/TeskuUiTags.h"
#include "Widgets/Images/SImage.h"
#include "Widgets/SWindow.h"
#include "Widgets/Text/STextBlock.h"

class FMainPanelTest : public FEditorModuleTest, public FTeskuToolCalls
{
protected:
	using FTeskuToolCalls::Json;
	using FTeskuToolCalls::Run;

	void SetUp() override
	{
		FEditorModuleTest::SetUp();
		Start(EEditorBootMode::Editor);
		ResetAccount();
		TeskuUi::NotifyHook = [this](const FText& Text, ETeskuNotifyKind Kind, const TArray<FTeskuNotifyButton>&)
		{
			Notes.Add(FString::Printf(TEXT("%d:%s"), (int32)Kind, *Text.ToString()));
		};
	}

	void TearDown() override
	{
		TeskuUi::NotifyHook = nullptr;
		FTeskuServers::StopAll();
		unsetenv("TESKU_MCP_PORT");
		FTeskuCommandRegistry::Get().SetInterceptor(nullptr);
		DrainJobs();
		Panel.Reset();
		if (Window.IsValid()) { Window->RequestDestroyWindow(); }
		Window.Reset();
		ResetAccount();
		FEditorModuleTest::TearDown();
	}

	/** The local servers' configured port, as the environment sets it. */
	static void UsePort(uint16_t Port) { setenv("TESKU_MCP_PORT", std::to_string(Port).c_str(), 1); }

	static void SetAccount(TFunctionRef<void(FTeskuAccountState&)> Change)
	{
		FTeskuAccountState& Account = FTeskuAccountState::Get();
		FScopeLock Lock(&Account.Lock);
		Change(Account);
	}

	/** No balance, no update known and no check started this session. */
	static void ResetAccount()
	{
		SetAccount([](FTeskuAccountState& Account)
		{
			Account.Credits.Reset();
			Account.bUpdateAvailable = false;
			Account.LatestVersion.Reset();
			Account.UpdateNote.Reset();
			Account.UpdateCheckedAt = FDateTime();
			Account.bUpdateCheckStarted = false;
		});
	}

	/**
	 * A new panel in a window of the given width, laid out twice so wrapped text settles. Its
	 * start-up balance and update checks run only when asked for, so they reach no test's service
	 * by accident.
	 */
	STeskuPanel& MakePanel(float Width = 420.0f, bool bStartUpChecks = false, float Height = 900.0f)
	{
		const bool bWasAutomation = GIsAutomationTesting;
		GIsAutomationTesting = bWasAutomation || !bStartUpChecks;
		Window = SNew(SWindow).ClientSize(FVector2D(Width, Height)).ScreenPosition(FVector2D(0.0, 0.0))[SAssignNew(Panel, STeskuPanel)];
		GIsAutomationTesting = bWasAutomation;
		Layout();
		return *Panel;
	}

	void Layout() const
	{
		FSlateApplication::Get().ArrangeWindow(Window.ToSharedRef());
		FSlateApplication::Get().ArrangeWindow(Window.ToSharedRef());
	}

	TSharedPtr<SWidget> Find(const FString& Id) const { return TeskuUi::FindTagged(Panel.ToSharedRef(), Id); }

	/** Lays out, then presses the control like a person would; fails the test when it could not. */
	bool Press(const FString& Id) const
	{
		Layout();
		const TSharedPtr<SWidget> Control = Find(Id);
		EXPECT_TRUE(Control.IsValid()) << Utf8(Id);
		if (!Control.IsValid()) { return false; }
		const bool bClicked = FSlateTesting::Click(Control.ToSharedRef());
		EXPECT_TRUE(bClicked) << Utf8(Id) << ": " << Utf8(FSlateTesting::GetLastRefusal());
		return bClicked;
	}

	/** Whether the control and all its ancestors up to the panel are shown. */
	bool Shows(const FString& Id) const
	{
		for (const FTeskuTaggedWidget& Tagged : TeskuUi::CollectTagged(Panel.ToSharedRef(), Id))
		{
			if (Tagged.Id == Id) { return Tagged.bVisible; }
		}
		return false;
	}

	static FString TextOf(const TSharedPtr<SWidget>& Widget)
	{
		return Widget.IsValid() ? StaticCastSharedPtr<STextBlock>(Widget)->GetText().ToString() : FString();
	}

	/** The texts of the text blocks under the control, in tree order. */
	FString TextsUnder(const FString& Id) const
	{
		const TSharedPtr<SWidget> Control = Find(Id);
		if (!Control.IsValid()) { return TEXT("<none>"); }
		TArray<FString> Texts;
		for (const TSharedRef<SWidget>& Text : FSlateTesting::FindAllByType(Control.ToSharedRef(), TEXT("STextBlock"))) { Texts.Add(TextOf(Text)); }
		return FString::Join(Texts, TEXT("|"));
	}

	FString TooltipOf(const FString& Id) const
	{
		const TSharedPtr<SWidget> Control = Find(Id);
		return Control.IsValid() ? Control->GetToolTipText().ToString() : FString();
	}

	/** The commands the registry is asked to run, without running them. */
	void RecordCommands(bool bRunThem = false)
	{
		FTeskuCommandRegistry::Get().SetInterceptor([this, bRunThem](FName Name, const TSharedPtr<FJsonObject>& Params, FTeskuCommandResult& OutAnswer)
		{
			Ran.Add(Name.ToString() + TEXT(" ") + FString(UTF8_TO_TCHAR(JsonText(Params).c_str())));
			if (bRunThem) { return false; }
			OutAnswer = MakeValue(MakeShared<FJsonObject>());
			return true;
		});
	}

	TSharedPtr<SWindow> Window;
	TSharedPtr<STeskuPanel> Panel;
	TArray<FString> Notes;
	TArray<FString> Ran;
};
