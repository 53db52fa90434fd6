// STeskuCreate::ReusePrompt: the prompt stored (and saved only when it changes beyond letter case),
// every live Create panel told the prompt and a count of 1 to 4, and the Create tab brought forward.
#include "History/HistoryTest.h"

#include <algorithm>

#include "Commands/TeskuCommandRegistry.h"
#include "Commands/TeskuCoreCommands.h"
#include "Support/TeskuToolCalls.h"
#include "TeskuEditorCommands.h"
#include "UI/Create/STeskuCreate.h"

namespace
{
	// Each test calls the static STeskuCreate::ReusePrompt and looks at its effects: the generate
	// service's state and the file at StatePath(), the OnReusePrompt event, and the open_tesku_tab
	// command. The interceptor answers that command itself and records its parameters in Tabs, so
	// no tab has to open. Two listeners write what they are told to Reused. The event and the
	// registry outlive a test, so TearDown clears both before the base class finishes.
	class FTeskuReusePromptTest : public FHistoryTestBase
	{
	protected:
		void SetUp() override
		{
			FHistoryTestBase::SetUp();
			FTeskuCommandRegistry::Get().Reset();
			FTeskuCoreCommands::RegisterAll();
			FTeskuEditorCommands::RegisterControl();
			FTeskuCommandRegistry::Get().SetInterceptor([this](FName Name, const TSharedPtr<FJsonObject>& Params, FTeskuCommandResult& OutAnswer) {
				// False means this hook gives no answer, so it affects no command but
				// open_tesku_tab.
				if (Name != FName(TEXT("open_tesku_tab"))) { return false; }
				Tabs.push_back(FTeskuToolCalls::JsonText(Params));
				OutAnswer = MakeValue(MakeShared<FJsonObject>());
				return true;
			});
			// Two Create panels' worth of listeners.
			for (int32 Panel = 0; Panel < 2; ++Panel)
			{
				// Panel is captured by value, so each listener keeps its own number after the
				// loop. An entry reads like 0:an oak barrelx2.
				STeskuCreate::OnReusePrompt().AddLambda([this, Panel](const FString& Prompt, int32 Count) {
					Reused.push_back(std::to_string(Panel) + ":" + Utf8(Prompt) + "x" + std::to_string(Count));
				});
			}
		}

		void TearDown() override
		{
			// The listeners hold this fixture's address and the event is static, so they must be
			// removed before the fixture is gone.
			STeskuCreate::OnReusePrompt().Clear();
			FTeskuCommandRegistry::Get().SetInterceptor(nullptr);
			FTeskuCommandRegistry::Get().Reset();
			FHistoryTestBase::TearDown();
		}

		std::vector<std::string> Tabs;
		std::vector<std::string> Reused;
	};
}

TEST_F(FTeskuReusePromptTest, EveryPanelGetsThePromptWithACountOfOneToFour)
{
	// Pairs of the count given and the count the panels are told: 0 and -3 rise to 1, 9 drops to
	// 4, and 2 and 4 pass unchanged.
	const std::pair<int32, int32> Counts[] = {{2, 2}, {0, 1}, {-3, 1}, {9, 4}, {4, 4}};
	for (const auto& [Given, Shown] : Counts)
	{
		Reused.clear();
		STeskuCreate::ReusePrompt(TEXT("an oak barrel"), Given);
		const std::string Expected = "an oak barrelx" + std::to_string(Shown);
		// The event does not promise an order among its listeners.
		std::sort(Reused.begin(), Reused.end());
		EXPECT_EQ(Reused, (std::vector<std::string>{"0:" + Expected, "1:" + Expected})) << Given;
	}
	// Tabs is not cleared between cases, so five calls leave five identical entries: one request
	// for the tab per call.
	EXPECT_EQ(Tabs, std::vector<std::string>(5, R"({"tab":"Create"})"));
}

TEST_F(FTeskuReusePromptTest, ThePromptIsSavedOnlyWhenItChangesBeyondLetterCase)
{
	STeskuCreate::ReusePrompt(TEXT("two mugs"), 1);
	EXPECT_EQ(Utf8(FTeskuGenerateService::Get().GetState().Prompt), "two mugs");
	FString Saved;
	// The file is read straight after the call, so the save has to be finished when ReusePrompt
	// returns.
	ASSERT_TRUE(FFileHelper::LoadFileToString(Saved, *FTeskuGenerateService::StatePath()));
	EXPECT_TRUE(Saved.Contains(TEXT("two mugs"))) << Utf8(Saved);

	// With the file deleted, its existence after the next call tells whether that call saved.
	IFileManager::Get().Delete(*FTeskuGenerateService::StatePath());
	STeskuCreate::ReusePrompt(TEXT("TWO MUGS"), 1);
	EXPECT_FALSE(FPaths::FileExists(FTeskuGenerateService::StatePath())) << "no change, nothing saved";
	// Two calls, each heard by two listeners.
	EXPECT_EQ(Reused.size(), 4u) << "the panels are told all the same";
}
