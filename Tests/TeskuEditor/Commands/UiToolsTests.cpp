// ui_locate and ui_list over a tree of test windows: shown, never shown, minimised, child and
// destroyed windows, with hidden, disabled, scrolled-out and repeated controls.
#include <gtest/gtest.h>

#include "Commands/TeskuCommandRegistry.h"
#include "Commands/TeskuControlTools.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Framework/Application/SlateApplication.h"
#include "Misc/ConfigCacheIni.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "TeskuTestHelpers.h"
#include "UI/Kit/TeskuUiTags.h"
#include "Widgets/Input/SButton.h"
#include "Widgets/Layout/SBox.h"
#include "Widgets/Layout/SScrollBox.h"
#include "Widgets/SBoxPanel.h"
#include "Widgets/SWindow.h"

namespace
{
	// Checks how tagged controls are found and described, using real Slate windows built for the
	// purpose. SetUp registers the UI tools in an emptied registry, creates the Slate application
	// and builds the same set of windows for each test. The tests then call ui_locate and ui_list
	// through the registry and compare ids, field names, rectangles and flags. The window layout
	// and the expected values depend on each other, so a change in MakeWindows has to be followed
	// in the tests.
	const TCHAR* const DpiSection = TEXT("/Script/UnrealEd.EditorStyleSettings");
	const TCHAR* const DpiKey = TEXT("bEnableHighDPIAwareness");

	class FUiToolsTest : public testing::Test
	{
	protected:
		void SetUp() override
		{
			FTeskuCommandRegistry::Get().Reset();
			RegisterUiTools();
			FSlateApplication::Create();
			MakeWindows();
		}

		void TearDown() override
		{
			// One test turns this setting off. The key is removed so that later tests see the
			// default again.
			GConfig->RemoveKey(DpiSection, DpiKey, GEditorSettingsIni);
			// The last test shuts Slate down itself, so a second shutdown has to be avoided.
			if (FSlateApplication::IsInitialized()) { FSlateApplication::Shutdown(); }
			FTeskuCommandRegistry::Get().Reset();
		}

		static TSharedRef<SButton> Button(const TCHAR* Id) { return TeskuUi::Tag(SNew(SButton).Text(FText::FromString(Id)), Id); }

		static TSharedRef<SWindow> Window(const TCHAR* Title, const TSharedRef<SWidget>& Content, FVector2D Position, float Scale = 1.0f)
		{
			return SNew(SWindow).Title(FText::FromString(Title)).ClientSize(FVector2D(400.0, 300.0)).ScreenPosition(Position).DPIScale(Scale)[Content];
		}

		void MakeWindows()
		{
			FSlateApplication& App = FSlateApplication::Get();
			// The collapsed, disabled box passes both states to the buttons inside it, which set
			// neither themselves. Dup.Same stands first in that box and again in plain view. The
			// scroll box is 60 high with two rows of 50: the second spans 50 to 100, so at most 10
			// units of it are in view, and it is expected as not visible.
			const TSharedRef<SWindow> Main = Window(TEXT("Tesku"),
				SNew(SVerticalBox)
				+ SVerticalBox::Slot().AutoHeight()[SNew(SBox).HeightOverride(40.0f)[Button(TEXT("Create.Generate"))]]
				+ SVerticalBox::Slot().AutoHeight()[SNew(SBox).Visibility(EVisibility::Collapsed).IsEnabled(false)
					[SNew(SVerticalBox) + SVerticalBox::Slot().AutoHeight()[Button(TEXT("Create.Hidden"))]
						+ SVerticalBox::Slot().AutoHeight()[Button(TEXT("Dup.Same"))]
						+ SVerticalBox::Slot().AutoHeight()[Button(TEXT("Both.Hidden"))]]]
				+ SVerticalBox::Slot().AutoHeight()[Button(TEXT("Dup.Same"))]
				+ SVerticalBox::Slot().AutoHeight()[SNew(SBox).HeightOverride(60.0f)[SNew(SScrollBox)
					+ SScrollBox::Slot()[SNew(SBox).HeightOverride(50.0f)[Button(TEXT("List.First"))]]
					+ SScrollBox::Slot()[SNew(SBox).HeightOverride(50.0f)[Button(TEXT("List.Second"))]]]],
				FVector2D(100.26, 50.04), 1.5f);
			App.AddWindow(Main, true);
			App.AddWindowAsNativeChild(Window(TEXT("Child"), Button(TEXT("Child.Button")), FVector2D(600.0, 0.0)), Main, true);
			// The false at the end adds the window without showing it. Its Both.Hidden button is
			// enabled, unlike the one in the main window, which lets a test tell which of the two
			// was reported.
			App.AddWindow(Window(TEXT("Ghost"), SNew(SVerticalBox) + SVerticalBox::Slot()[Button(TEXT("Ghost.Button"))]
				+ SVerticalBox::Slot()[Button(TEXT("Both.Hidden"))], FVector2D(0.0, 500.0)), false);
			const TSharedRef<SWindow> Small = App.AddWindow(Window(TEXT("Small"), Button(TEXT("Small.Button")), FVector2D(0.0, 900.0)), true);
			Small->Minimize();
			const TSharedRef<SWindow> Gone = App.AddWindow(Window(TEXT("Gone"), Button(TEXT("Gone.Button")), FVector2D(900.0, 900.0)), true);
			// No frame is ticked here, so the windows are arranged by hand to give their widgets
			// positions and sizes. Gone is destroyed only after this, so it had a valid layout and
			// must still not be found.
			for (const TSharedRef<SWindow>& Each : App.GetAllWindows()) { App.ArrangeWindow(Each); }
			App.DestroyWindowImmediately(Gone);
		}

		static TSharedPtr<FJsonObject> Call(const TCHAR* Name, const FString& Params)
		{
			TSharedPtr<FJsonObject> Object;
			FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(Params), Object);
			const FTeskuEnvelope Envelope = FTeskuCommandRegistry::Get().Execute(FName(Name), Object, ETeskuScope::Local, 10.0);
			EXPECT_TRUE(Envelope.Ok()) << Utf8(Envelope.ToString(false));
			const TSharedPtr<FJsonObject>* Result = nullptr;
			// A reply without a result gives an empty object, so callers can read from it without
			// a null check; the expectation above has already recorded a failed call.
			return Envelope.Body->TryGetObjectField(TEXT("result"), Result) ? *Result : MakeShared<FJsonObject>();
		}

		static TSharedPtr<FJsonObject> Locate(const TCHAR* Id) { return Call(TEXT("ui_locate"), FString::Printf(TEXT("{\"id\": \"%s\"}"), Id)); }

		static TArray<FString> ListedIds(const TSharedPtr<FJsonObject>& Result)
		{
			TArray<FString> Ids;
			for (const TSharedPtr<FJsonValue>& Value : Result->GetArrayField(TEXT("widgets"))) { Ids.Add(Value->AsObject()->GetStringField(TEXT("id"))); }
			return Ids;
		}

		// Fields come out in the order they were added, so comparing with a list checks the order
		// as well as the names.
		static TArray<FString> Keys(const TSharedPtr<FJsonObject>& Object)
		{
			TArray<FString> Out;
			for (const auto& Field : Object->Values) { Out.Add(Field.Key); }
			return Out;
		}
	};
}

TEST_F(FUiToolsTest, LocateFindsControlsByExactIdAcrossEveryWindowAndSaysWhatShows)
{
	struct FCase { const TCHAR* Id; bool bFound; bool bVisible; bool bEnabled; const char* Window; };
	// Ids match in full and with case, so "create.generate" and "Create" find nothing. For
	// repeated ids a visible control wins: Dup.Same reports the shown button, not the earlier
	// hidden one. If none is visible the first is taken, so Both.Hidden comes from Tesku and is
	// disabled.
	const FCase Cases[] = {
		{TEXT("Create.Generate"), true, true, true, "Tesku"},
		{TEXT("Nope"), false, false, false, ""},
		{TEXT("create.generate"), false, false, false, ""},
		{TEXT("Create"), false, false, false, ""},
		{TEXT("Ghost.Button"), true, false, true, "Ghost"},
		{TEXT("Create.Hidden"), true, false, false, "Tesku"},
		{TEXT("List.First"), true, true, true, "Tesku"},
		{TEXT("List.Second"), true, false, true, "Tesku"},
		{TEXT("Dup.Same"), true, true, true, "Tesku"},
		{TEXT("Both.Hidden"), true, false, false, "Tesku"},
		{TEXT("Child.Button"), true, true, true, "Child"},
		{TEXT("Small.Button"), true, false, true, "Small"},
		{TEXT("Gone.Button"), false, false, false, ""},
	};
	for (const FCase& Case : Cases)
	{
		const TSharedPtr<FJsonObject> Result = Locate(Case.Id);
		const std::string Label = Utf8(Case.Id);
		EXPECT_EQ(Result->GetBoolField(TEXT("found")), Case.bFound) << Label;
		EXPECT_TRUE(Result->GetBoolField(TEXT("physical_pixels"))) << Label;
		EXPECT_EQ(Result->GetStringField(TEXT("id")), Case.Id) << Label;
		// An id that was not found has only three fields, so the checks on the rest are skipped.
		if (!Case.bFound)
		{
			EXPECT_EQ(Keys(Result), (TArray<FString>{TEXT("id"), TEXT("found"), TEXT("physical_pixels")})) << Label;
			continue;
		}
		EXPECT_EQ(Keys(Result), (TArray<FString>{TEXT("id"), TEXT("x"), TEXT("y"), TEXT("width"), TEXT("height"), TEXT("visible"), TEXT("enabled"),
			TEXT("window"), TEXT("dpi_scale"), TEXT("found"), TEXT("physical_pixels")})) << Label;
		EXPECT_EQ(Result->GetBoolField(TEXT("visible")), Case.bVisible) << Label;
		EXPECT_EQ(Result->GetBoolField(TEXT("enabled")), Case.bEnabled) << Label;
		EXPECT_EQ(Utf8(Result->GetStringField(TEXT("window"))), Case.Window) << Label;
	}

	// The rectangle in desktop pixels, to a tenth, with the holding window's scale.
	const TSharedPtr<FJsonObject> Generate = Locate(TEXT("Create.Generate"));
	// The window stands at 100.26, 50.04, which rounds to 100.3 and 50.0. The height is the box's
	// 40 units times the scale of 1.5, which makes 60.
	EXPECT_NEAR(Generate->GetNumberField(TEXT("x")), 100.3, 1e-9);
	EXPECT_NEAR(Generate->GetNumberField(TEXT("y")), 50.0, 1e-9);
	EXPECT_NEAR(Generate->GetNumberField(TEXT("height")), 60.0, 1e-9);
	EXPECT_DOUBLE_EQ(Generate->GetNumberField(TEXT("dpi_scale")), 1.5);
}

TEST_F(FUiToolsTest, ListGivesEveryTaggedControlInTreeOrderHiddenOnesToo)
{
	EXPECT_EQ(ListedIds(Call(TEXT("ui_list"), TEXT("{\"prefix\": \"Create.\"}"))), (TArray<FString>{TEXT("Create.Generate"), TEXT("Create.Hidden")}));
	// Repeated ids are listed each time they occur. The child window comes right after its parent,
	// before Ghost, and nothing from the destroyed window appears.
	EXPECT_EQ(ListedIds(Call(TEXT("ui_list"), TEXT("{}"))),
		(TArray<FString>{TEXT("Create.Generate"), TEXT("Create.Hidden"), TEXT("Dup.Same"), TEXT("Both.Hidden"), TEXT("Dup.Same"), TEXT("List.First"),
			TEXT("List.Second"), TEXT("Child.Button"), TEXT("Ghost.Button"), TEXT("Both.Hidden"), TEXT("Small.Button")}));
	EXPECT_TRUE(ListedIds(Call(TEXT("ui_list"), TEXT("{\"prefix\": \"create.\"}"))).IsEmpty());

	const TSharedPtr<FJsonObject> Listed = Call(TEXT("ui_list"), TEXT("{\"prefix\": \"Create.Hidden\"}"));
	const TSharedPtr<FJsonObject> Hidden = Listed->GetArrayField(TEXT("widgets"))[0]->AsObject();
	// Entries of a list have no dpi_scale, found or physical_pixels; the last of these is given
	// once for the whole list.
	EXPECT_EQ(Keys(Hidden), (TArray<FString>{TEXT("id"), TEXT("x"), TEXT("y"), TEXT("width"), TEXT("height"), TEXT("visible"), TEXT("enabled"), TEXT("window")}));
	EXPECT_FALSE(Hidden->GetBoolField(TEXT("visible")));
	EXPECT_FALSE(Hidden->GetBoolField(TEXT("enabled")));
	EXPECT_TRUE(Listed->GetBoolField(TEXT("physical_pixels")));
}

TEST_F(FUiToolsTest, PhysicalPixelsFollowTheSettingAndNothingIsFoundWithoutAnApplication)
{
	GConfig->SetBool(DpiSection, DpiKey, false, GEditorSettingsIni);
	EXPECT_FALSE(Locate(TEXT("Create.Generate"))->GetBoolField(TEXT("physical_pixels")));
	EXPECT_FALSE(Call(TEXT("ui_list"), TEXT("{}"))->GetBoolField(TEXT("physical_pixels")));

	// With Slate gone both commands must still succeed, which Call checks, and simply report
	// nothing found.
	FSlateApplication::Shutdown();
	EXPECT_FALSE(Locate(TEXT("Create.Generate"))->GetBoolField(TEXT("found")));
	EXPECT_TRUE(Call(TEXT("ui_list"), TEXT("{}"))->GetArrayField(TEXT("widgets")).IsEmpty());
}
