// The image row (ids, the preview of a padded path, every commit handed on), Browse with and
// without automation, the image file of a drag from outside, and the links menu's addresses.
#include <gtest/gtest.h>

#include "CoreGlobals.h"
#include "DesktopPlatformTesting.h"
#include "DragAndDrop/DecoratedDragDropOp.h"
#include "Framework/Application/SlateApplication.h"
#include "Framework/Testing/SlateControlTesting.h"
#include "Framework/Testing/SlateTesting.h"
#include "Input/DragAndDrop.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "TempFolder.h"
#include "Testing/ProcessTesting.h"
#include "TeskuTestHelpers.h"
#include "UI/Kit/TeskuImagePicker.h"
#include "UI/Kit/TeskuLinksMenu.h"
#include "UI/Kit/TeskuStyle.h"
#include "UI/Kit/TeskuUiNotify.h"
#include "UI/Kit/TeskuUiTags.h"
#include "Widgets/Input/SEditableTextBox.h"
#include "Widgets/SBoxPanel.h"
#include "Widgets/SWindow.h"

namespace
{
	class FTeskuImagePickerTest : public testing::Test
	{
	protected:
		void SetUp() override
		{
			FSlateApplication::Create();
			FTeskuStyle::Create();
			FDesktopPlatformTesting::Reset();
			UE::Testing::ClearRefusedLaunchUrls();
		}

		void TearDown() override
		{
			FDesktopPlatformTesting::Reset();
			UE::Testing::ClearRefusedLaunchUrls();
			FTeskuStyle::Shutdown();
			FSlateApplication::Shutdown();
			// These globals are put back here and not at the end of a test, because a failed
			// ASSERT leaves the test body early.
			GIsAutomationTesting = false;
			TeskuUi::bRefreshCreditsOnActivate = false;
			TeskuUi::bTopUpOpened = false;
		}

		/** The picker alone in a 400 px window, laid out. */
		TSharedRef<SWidget> Picker(const FString& Prefix)
		{
			// The path is asked for again through the lambda, so a test can change Path after
			// building the row and see it at the next tick.
			TSharedRef<SWidget> Built = TeskuUi::MakeImagePicker(Prefix, FText::FromString(TEXT("Image")), FText::FromString(TEXT("Tip")),
				[this]() { return Path; }, [this](const FString& Changed) { Commits.Add(Changed); });
			Window = SNew(SWindow).ClientSize(FVector2D(400.0, 300.0)).ScreenPosition(FVector2D(0.0, 0.0))
				[SNew(SVerticalBox) + SVerticalBox::Slot().AutoHeight()[Built]];
			FSlateApplication::Get().AddWindow(Window.ToSharedRef());
			// One tick lays the window out; before it the rectangles read by Rect would mean
			// nothing.
			FSlateApplication::Get().Tick();
			return Built;
		}

		// A widget is on screen only if no parent hides it, so the walk goes up to the top. A null
		// widget counts as shown, so check that it is valid first.
		static bool Shows(const TSharedPtr<SWidget>& Widget)
		{
			for (TSharedPtr<SWidget> At = Widget; At.IsValid(); At = At->GetParentWidget())
			{
				if (!At->GetVisibility().IsVisible()) { return false; }
			}
			return true;
		}

		static FSlateRect Rect(const TSharedPtr<SWidget>& Widget) { return FTeskuTaggedWidget::ScreenRect(*Widget); }

		FTempFolder Temp;
		FString Path;
		// What the row handed on, in order and unchanged.
		TArray<FString> Commits;
		TSharedPtr<SWindow> Window;
	};

	// Only the operation matters to the code under test, so the pointer event is a default one.
	FDragDropEvent PickerDragOf(const TSharedPtr<FDragDropOperation>& Operation)
	{
		return FDragDropEvent(FPointerEvent(), Operation);
	}
}

TEST_F(FTeskuImagePickerTest, ADropGivesItsFirstImageFileAbsolute)
{
	struct FCase
	{
		TArray<FString> Files;
		FString Expected;
	};
	// The first image wins, even behind a file of another type, and its extension counts in either
	// letter case. "/drop/png" has no extension, and in "/drop.png/readme" the dot belongs to the
	// folder, so both give nothing. A relative path comes back as a full one.
	const FCase Cases[] = {
		{{TEXT("/drop/notes.txt"), TEXT("/drop/Apple.PNG"), TEXT("/drop/b.jpg")}, TEXT("/drop/Apple.PNG")},
		{{TEXT("/drop/a.webp")}, TEXT("/drop/a.webp")},
		{{TEXT("/drop/model.glb")}, TEXT("")},
		{{TEXT("/drop/photo.JPEG")}, TEXT("/drop/photo.JPEG")},
		{{TEXT("/drop/png")}, TEXT("")},
		{{TEXT("/drop.png/readme")}, TEXT("")},
		{{TEXT("relative/c.jpg")}, FPaths::ConvertRelativePathToFull(TEXT("relative/c.jpg"))},
		{{}, TEXT("")},
	};
	for (const FCase& Case : Cases)
	{
		const FString Got = TeskuUi::DroppedImagePath(PickerDragOf(FExternalDragOperation::NewFiles(Case.Files)));
		EXPECT_EQ(Got, Case.Expected) << Utf8(FString::Join(Case.Files, TEXT(",")));
		// FString's == ignores case, so the check above would also accept "/drop/apple.PNG". This
		// one does not.
		EXPECT_TRUE(Got.Equals(Case.Expected, ESearchCase::CaseSensitive)) << "the name's case is kept";
	}

	EXPECT_TRUE(TeskuUi::DroppedImagePath(PickerDragOf(FExternalDragOperation::NewText(TEXT("/drop/a.png")))).IsEmpty()) << "text, not files";
	EXPECT_TRUE(TeskuUi::DroppedImagePath(PickerDragOf(FDecoratedDragDropOp::New(FText::FromString(TEXT("tile")), nullptr))).IsEmpty())
		<< "a drag inside the editor";
	// A drag event may carry no operation at all, which must give an empty path.
	EXPECT_TRUE(TeskuUi::DroppedImagePath(PickerDragOf(nullptr)).IsEmpty());
}

TEST_F(FTeskuImagePickerTest, ThePickerTagsItsThreeControlsAndLaysThemOut)
{
	const FString File = Temp / TEXT("cond.png");
	// The content is no picture: the layout needs only a file that exists.
	ASSERT_TRUE(FFileHelper::SaveStringToFile(TEXT("not read"), *File));
	// Set before the row is built, so the preview already has its place in the first layout.
	Path = File;
	const TSharedRef<SWidget> Built = Picker(TEXT("AutoPbr.Condition"));

	// An empty prefix collects every tagged widget, so the count of three also rules out tags
	// nobody expects. The two further ids are the row's prefix with Browse or Preview added.
	const TArray<FTeskuTaggedWidget> Tagged = TeskuUi::CollectTagged(Built, FString());
	ASSERT_EQ(Tagged.Num(), 3);
	EXPECT_EQ(Tagged[0].Id, TEXT("AutoPbr.Condition"));
	EXPECT_EQ(Tagged[0].Widget->GetTypeAsString(), TEXT("SEditableTextBox"));
	EXPECT_EQ(Tagged[1].Id, TEXT("AutoPbr.ConditionBrowse"));
	EXPECT_EQ(Tagged[2].Id, TEXT("AutoPbr.ConditionPreview"));
	EXPECT_TRUE(TeskuUi::IdOf(*Built).IsEmpty()) << "the row carries no id";

	const FSlateRect Row = Rect(Built);
	const FSlateRect Box = Rect(Tagged[0].Widget);
	const FSlateRect Browse = Rect(Tagged[1].Widget);
	const FSlateRect Preview = Rect(Tagged[2].Widget);
	EXPECT_NEAR(Box.Left, Row.Left, 0.01);
	EXPECT_NEAR(Browse.Left - Box.Right, 4.0, 0.01) << "the path box takes all but 4 px beside Browse";
	EXPECT_NEAR(Browse.Right, Row.Right, 0.01);
	EXPECT_NEAR(Row.Right - Row.Left, 400.0, 0.01);
	EXPECT_NEAR(Preview.Right - Preview.Left, 96.0, 0.01);
	EXPECT_NEAR(Preview.Bottom - Preview.Top, 96.0, 0.01);
	EXPECT_NEAR(Preview.Left, Row.Left, 0.01) << "aligned left";
	// The box and the button may differ in height, so the gap is measured from the lower of the
	// two.
	EXPECT_NEAR(Preview.Top - FMath::Max(Box.Bottom, Browse.Bottom), 2.0, 0.01) << "2 px below the row";
}

TEST_F(FTeskuImagePickerTest, ThePreviewFollowsTheTrimmedPathAndTheBoxShowsItAsHeld)
{
	const FString File = Temp / TEXT("ref.jpg");
	ASSERT_TRUE(FFileHelper::SaveStringToFile(TEXT("not read"), *File));
	const TSharedRef<SWidget> Built = Picker(TEXT("Create.Condition"));
	const TSharedPtr<SWidget> Preview = TeskuUi::FindTagged(Built, TEXT("Create.ConditionPreview"));
	const TSharedPtr<SEditableTextBox> Box = StaticCastSharedPtr<SEditableTextBox>(TeskuUi::FindTagged(Built, TEXT("Create.Condition")));
	ASSERT_TRUE(Preview.IsValid() && Box.IsValid());

	// The padded path shows its preview because it is trimmed before the file is looked for. An
	// existing folder is no file and shows none, and neither does a path of spaces.
	const struct { FString Path; bool bShown; } Cases[] = {
		{FString(), false},
		{TEXT("   "), false},
		{Temp / TEXT("missing.png"), false},
		{TEXT("  ") + File + TEXT(" \t"), true},
		{File, true},
		{Temp.Path(), false},
	};
	for (const auto& Case : Cases)
	{
		Path = Case.Path;
		// The row reads the path and the preview's visibility while it ticks, so a changed Path
		// shows only after this.
		FSlateApplication::Get().Tick();
		EXPECT_EQ(Shows(Preview), Case.bShown) << Utf8(Case.Path);
		EXPECT_TRUE(Box->GetText().ToString().Equals(Case.Path, ESearchCase::CaseSensitive)) << "spaces stay in the box";
	}
}

TEST_F(FTeskuImagePickerTest, EnterAndFocusLossBothHandTheTextOn)
{
	const TSharedRef<SWidget> Built = Picker(TEXT("Retexture.Condition"));
	const TSharedRef<SWidget> Box = TeskuUi::FindTagged(Built, TEXT("Retexture.Condition")).ToSharedRef();
	const TSharedRef<SWidget> Browse = TeskuUi::FindTagged(Built, TEXT("Retexture.ConditionBrowse")).ToSharedRef();

	// The text has spaces around it and names no existing file, to show that a commit is neither
	// trimmed nor checked.
	ASSERT_TRUE(FSlateTesting::TypeText(Box, TEXT(" /not/checked.png ")));
	ASSERT_TRUE(FSlateTesting::Commit(Box));
	// The panel kept its own path: the box shows it again before the next edit.
	FSlateApplication::Get().Tick();
	ASSERT_TRUE(FSlateTesting::TypeText(Box, TEXT("second")));
	ASSERT_TRUE(FSlateTesting::Focus(Browse)) << "moving the focus away commits";
	// Exactly two: one from Enter and one from the focus loss, with none raised twice.
	ASSERT_EQ(Commits.Num(), 2);
	EXPECT_EQ(Commits[0], TEXT(" /not/checked.png "));
	EXPECT_EQ(Commits[1], TEXT("second"));
}

TEST_F(FTeskuImagePickerTest, BrowseOpensNothingUnderAutomationElseHandsTheChosenFileOnAbsolute)
{
	const TSharedRef<SWidget> Built = Picker(TEXT("AutoPbr.ImagePath"));
	const TSharedRef<SWidget> Browse = TeskuUi::FindTagged(Built, TEXT("AutoPbr.ImagePathBrowse")).ToSharedRef();

	GIsAutomationTesting = true;
	// An answer is ready on purpose: if a dialog did open, it would return this file and a commit
	// would show it.
	FDesktopPlatformTesting::ScriptAnswer({TEXT("/pics/a.png")});
	ASSERT_TRUE(FSlateTesting::Click(Browse));
	EXPECT_TRUE(Commits.IsEmpty());
	EXPECT_TRUE(FDesktopPlatformTesting::GetRequests().IsEmpty()) << "no dialog while automation runs";
	EXPECT_TRUE(TeskuUi::BrowseForImage().IsEmpty());

	GIsAutomationTesting = false;
	// Drops the answer nobody took, so the next dialog gets the one scripted below.
	FDesktopPlatformTesting::Reset();
	FDesktopPlatformTesting::ScriptAnswer({TEXT("pics/chosen.webp")});
	ASSERT_TRUE(FSlateTesting::Click(Browse));
	ASSERT_EQ(Commits.Num(), 1);
	EXPECT_EQ(Commits[0], FPaths::ConvertRelativePathToFull(TEXT("pics/chosen.webp")));
	EXPECT_FALSE(FPaths::IsRelative(Commits[0]));
	const TArray<FDesktopDialogRequest> Requests = FDesktopPlatformTesting::GetRequests();
	ASSERT_EQ(Requests.Num(), 1);
	EXPECT_EQ(Requests[0].Kind, TEXT("OpenFile"));
	EXPECT_EQ(Requests[0].Title, TEXT("Choose an image"));
	// The part before the bar is the label the user reads, the part after it holds the patterns
	// that filter the files.
	EXPECT_EQ(Requests[0].FileTypes, TEXT("Images (*.png;*.jpg;*.jpeg;*.webp)|*.png;*.jpg;*.jpeg;*.webp"));
	// No flags means a single file can be chosen.
	EXPECT_EQ(Requests[0].Flags, 0u);
	EXPECT_TRUE(Requests[0].DefaultPath.IsEmpty() && Requests[0].DefaultFile.IsEmpty());

	ASSERT_TRUE(FSlateTesting::Click(Browse)) << "no scripted answer: the user cancels";
	// A cancelled dialog must not hand on an empty path, so the count stays at one.
	EXPECT_EQ(Commits.Num(), 1);
	FDesktopPlatformTesting::SetAvailable(false);
	// A file is scripted, so the empty result below can only come from the missing desktop
	// platform.
	FDesktopPlatformTesting::ScriptAnswer({TEXT("/pics/b.png")});
	EXPECT_TRUE(TeskuUi::BrowseForImage().IsEmpty()) << "no desktop";
}

TEST_F(FTeskuImagePickerTest, TheLinksOpenTheirAddressesOnlyOutsideAutomation)
{
	const TCHAR* const Labels[] = {TEXT("Top up credits"), TEXT("Get an API key"), TEXT("Open www.tesku.example"), TEXT("Report a bug")};

	GIsAutomationTesting = true;
	// The menu block is built anew for each label. The entries must run without error here,
	// although no address may be opened.
	for (const TCHAR* Label : Labels) { ASSERT_TRUE(FSlateControlTesting::InvokeMenuEntry(TeskuUi::MakeLinksBlock(), Label)) << Utf8(Label); }
	EXPECT_TRUE(UE::Testing::GetRefusedLaunchUrls().IsEmpty());
	EXPECT_TRUE(TeskuUi::bTopUpOpened) << "the top-up still sets its flags";

	GIsAutomationTesting = false;
	for (const TCHAR* Label : Labels) { ASSERT_TRUE(FSlateControlTesting::InvokeMenuEntry(TeskuUi::MakeLinksBlock(), Label)) << Utf8(Label); }
	const TArray<FString> Opened = UE::Testing::GetRefusedLaunchUrls();
	// The test platform records each address instead of opening it, in the order of Labels.
	ASSERT_EQ(Opened.Num(), 4);
	EXPECT_EQ(Opened[0], TEXT("https://www.tesku.example/dashboard/projects?settings=credits"));
	EXPECT_EQ(Opened[1], TEXT("https://www.tesku.example/dashboard/projects?settings=api"));
	EXPECT_EQ(Opened[2], TEXT("https://www.tesku.example/"));
	EXPECT_TRUE(Opened[3].StartsWith(TEXT("mailto:bugs@tesku.example?subject="), ESearchCase::CaseSensitive)) << Utf8(Opened[3]);
	// The subject is percent-encoded, so its last space appears as %20 and no plain space is left.
	EXPECT_TRUE(Opened[3].EndsWith(TEXT("%20bug"), ESearchCase::CaseSensitive));
	EXPECT_FALSE(Opened[3].Contains(TEXT(" ")));
}
