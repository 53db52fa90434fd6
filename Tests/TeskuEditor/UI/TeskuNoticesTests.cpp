// Notices posted outside the interface: the kit shows them as its notifications from the moment
// the module is loaded, and whatever is set to show them instead gets them as posted.
#include <gtest/gtest.h>

#include "Notices/TeskuNotices.h"
#include "TeskuTestHelpers.h"
#include "UI/Kit/TeskuUiNotify.h"

namespace
{
	// The tests post through TeskuNotices::Post and check what arrives at TeskuUi::NotifyHook,
	// which the fixture points at a recorder that keeps one entry per call. SetShow decides the
	// route between the two, and its setting outlasts a single test. A test that replaces it
	// therefore has to end with a function that calls TeskuUi::Notify, or later tests would record
	// nothing.
	struct FShownNotice
	{
		FString Text;
		ETeskuNotifyKind Kind;
	};

	class FTeskuNoticesTest : public testing::Test
	{
	protected:
		void SetUp() override
		{
			TeskuUi::NotifyHook = [this](const FText& Text, ETeskuNotifyKind Kind, const TArray<FTeskuNotifyButton>& Buttons)
			{
				Shown.Add({Text.ToString(), Kind});
				EXPECT_TRUE(Buttons.IsEmpty());
			};
		}

		// The hook's lambda holds this fixture's address, so it has to go before the fixture does.
		void TearDown() override { TeskuUi::NotifyHook = nullptr; }

		TArray<FShownNotice> Shown;
	};

	TEST_F(FTeskuNoticesTest, EveryKindReachesTheKitsNotificationsAsPosted)
	{
		const TPair<const TCHAR*, ETeskuNotifyKind> Cases[] = {
			{TEXT("Copied the master"), ETeskuNotifyKind::Success},
			{TEXT("The parent material is missing"), ETeskuNotifyKind::Failure},
			{TEXT("Minting"), ETeskuNotifyKind::Info},
		};
		for (const TPair<const TCHAR*, ETeskuNotifyKind>& Case : Cases) { TeskuNotices::Post(FText::FromString(Case.Key), Case.Value); }
		// Stops on a wrong count, because the loop below indexes Shown up to 2.
		ASSERT_EQ(Shown.Num(), 3);
		for (int32 Index = 0; Index < 3; ++Index)
		{
			EXPECT_EQ(Utf8(Shown[Index].Text), Utf8(Cases[Index].Key));
			EXPECT_EQ(Shown[Index].Kind, Cases[Index].Value) << Index;
		}
	}

	TEST_F(FTeskuNoticesTest, AnotherShowTakesTheNoticesUntilTheKitIsSetAgain)
	{
		TArray<FString> Taken;
		// The lambda holds the local Taken by reference, so it must be replaced before this test
		// returns.
		TeskuNotices::SetShow([&Taken](const FText& Text, ETeskuNotifyKind) { Taken.Add(Text.ToString()); });
		TeskuNotices::Post(FText::FromString(TEXT("elsewhere")), ETeskuNotifyKind::Info);
		TeskuNotices::SetShow([](const FText& Text, ETeskuNotifyKind Kind) { TeskuUi::Notify(Text, Kind); });
		TeskuNotices::Post(FText::FromString(TEXT("back")), ETeskuNotifyKind::Info);
		ASSERT_EQ(Taken.Num(), 1);
		EXPECT_EQ(Utf8(Taken[0]), "elsewhere");
		ASSERT_EQ(Shown.Num(), 1);
		EXPECT_EQ(Utf8(Shown[0].Text), "back");
	}
}
