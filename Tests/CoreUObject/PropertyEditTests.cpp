/*
 * Edits settings objects by property path and text, and checks the values, events and saved config
 * files that follow. A path can lead through structs and array elements, and SimulatePropertyEdit
 * returns whether the edit was made. The tests write straight to class default objects, whose
 * counters and last names record the events. One test expects untouched starting values, so edits
 * must not carry over from test to test.
 */
#include "CoreMinimal.h"

#include <gtest/gtest.h>
#include "ObjectTestEnvironment.h"
#include "TeskuTestHelpers.h"
#include "UObject/UObjectGlobals.h"

using FPropertyEdit = FObjectTest;
using UE::Testing::EEditSave;
using UE::Testing::SimulatePropertyEdit;

TEST_F(FPropertyEdit, EventsNameTheEditedAndTheMemberProperty)
{
	UTestSettings* Settings = GetMutableDefault<UTestSettings>();
	// Two elements make Points[1] a valid index, as the single entry given to Steps below does for
	// Steps[0].
	Settings->Points = {FTestPoint(), FTestPoint()};
	const struct
	{
		const TCHAR* Path;
		const TCHAR* Text;
		const char* Property;
		// The outermost property on the path, while Property is the innermost: Points[1].Label
		// gives Points and Label. An index adds no name, so Point.Steps[0] gives Point and Steps.
		const char* Member;
	} Cases[] = {
		{TEXT("Label"), TEXT("new"), "Label", "Label"},
		{TEXT("Point.X"), TEXT("5"), "X", "Point"},
		{TEXT("Point"), TEXT("(X=6)"), "Point", "Point"},
		{TEXT("Points[1].Label"), TEXT("second"), "Label", "Points"},
		{TEXT("Point.Steps[0]"), TEXT("1"), "Steps", "Point"},
	};
	Settings->Point.Steps = {0};
	for (const auto& Case : Cases)
	{
		const int32 EditsBefore = Settings->Edits;
		ASSERT_TRUE(SimulatePropertyEdit(Settings, Case.Path, Case.Text)) << Utf8(Case.Path);
		EXPECT_EQ(Settings->Edits, EditsBefore + 1) << Utf8(Case.Path);
		EXPECT_EQ(Utf8(Settings->LastProperty.ToString()), Case.Property) << Utf8(Case.Path);
		EXPECT_EQ(Utf8(Settings->LastMember.ToString()), Case.Member) << Utf8(Case.Path);
	}
	EXPECT_EQ(Utf8(Settings->Label), "new");
	// The cases run in order: Point.X sets 5, then the text (X=6) overwrites it and leaves Steps
	// its element for the last case.
	EXPECT_EQ(Settings->Point.X, 6);
	EXPECT_EQ(Utf8(Settings->Points[1].Label), "second");
	EXPECT_EQ(Settings->Point.Steps, TArray<int32>({1}));
	EXPECT_EQ(Settings->PreEdits, Settings->Edits);
}

TEST_F(FPropertyEdit, NumbersAreClampedToTheirMetadata)
{
	UTestSettings* Settings = GetMutableDefault<UTestSettings>();
	const struct
	{
		const TCHAR* Path;
		const TCHAR* Text;
		double Expected;
	} Cases[] = {
		{TEXT("Count"), TEXT("0"), 1}, {TEXT("Count"), TEXT("80"), 10}, {TEXT("Count"), TEXT("7"), 7},
		{TEXT("Ratio"), TEXT("2"), 1.0}, {TEXT("Ratio"), TEXT("-0.5"), 0.0}, {TEXT("Point.X"), TEXT("-3"), 0},
	};
	for (const auto& Case : Cases)
	{
		// Clamping is no refusal: 80 for Count is accepted and stored as 10.
		ASSERT_TRUE(SimulatePropertyEdit(Settings, Case.Path, Case.Text)) << Utf8(Case.Path);
		// Any path other than Count and Ratio is read from Point.X, so a case for another property
		// needs its own branch here.
		const double Value = FString(Case.Path) == TEXT("Count") ? Settings->Count : FString(Case.Path) == TEXT("Ratio") ? Settings->Ratio : Settings->Point.X;
		EXPECT_DOUBLE_EQ(Value, Case.Expected) << Utf8(Case.Path) << " " << Utf8(Case.Text);
	}
}

TEST_F(FPropertyEdit, EditsThatDoNotFitChangeNothingAndRaiseNoEvent)
{
	UTestSettings* Settings = GetMutableDefault<UTestSettings>();
	// The text 1 would suit a number, so it is the path that fails: an unknown name, a step into a
	// number, an index that does not fit, an empty path or an empty step.
	for (const TCHAR* Path : {TEXT("NoSuchProperty"), TEXT("Count.Inner"), TEXT("Points[3]"), TEXT("Label[0]"), TEXT(""), TEXT("Point..X")})
	{
		EXPECT_FALSE(SimulatePropertyEdit(Settings, Path, TEXT("1"))) << Utf8(Path);
	}
	EXPECT_FALSE(SimulatePropertyEdit(Settings, TEXT("Count"), TEXT("many")));
	EXPECT_EQ(Settings->Count, 3);
	EXPECT_EQ(Settings->Edits, 0);
}

TEST_F(FPropertyEdit, DeveloperSettingsAndObjectsAnnounceEdits)
{
	UTestSettings* Settings = GetMutableDefault<UTestSettings>();
	int32 SettingChanged = 0;
	int32 ObjectChanged = 0;
	Settings->OnSettingChanged().AddLambda([&](UObject* Object, FPropertyChangedEvent& Event) {
		EXPECT_EQ(Object, Settings);
		EXPECT_EQ(Utf8(Event.GetPropertyName().ToString()), "bFlag");
		++SettingChanged;
	});
	const FDelegateHandle Handle = FCoreUObjectDelegates::OnObjectPropertyChanged.AddLambda([&](UObject* Object, FPropertyChangedEvent&) {
		if (Object == Settings) { ++ObjectChanged; }
	});
	ASSERT_TRUE(SimulatePropertyEdit(Settings, TEXT("bFlag"), TEXT("False")));
	// The delegate is global and the lambda refers to this test's locals, so it is unbound before
	// they go out of scope.
	FCoreUObjectDelegates::OnObjectPropertyChanged.Remove(Handle);
	EXPECT_EQ(SettingChanged, 1);
	EXPECT_EQ(ObjectChanged, 1);
}

TEST_F(FPropertyEdit, TheSettingsEditorSavesAfterTheEdit)
{
	ASSERT_TRUE(SimulatePropertyEdit(GetMutableDefault<UTestSettings>(), TEXT("Count"), TEXT("5"), EEditSave::AsSettingsEditor));
	// The line break in the searched text keeps a longer value such as 50 from matching.
	EXPECT_NE(ReadText(ProjectPath("Saved/Config/Linux/TestUser.ini")).find("Count=5\n"), std::string::npos);

	ASSERT_TRUE(SimulatePropertyEdit(GetMutableDefault<UTestProjectSettings>(), TEXT("Root"), TEXT("/Game/Edited"), EEditSave::AsSettingsEditor));
	EXPECT_NE(ReadText(ProjectPath("Config/DefaultGame.ini")).find("Root=/Game/Edited\n"), std::string::npos);
}
